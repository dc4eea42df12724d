#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "KORVAWhiteBox.h"

namespace korva::test
{

/** A freshly constructed instance, and white-box access to it. */
class KORVAFixture : public ::testing::Test
{
protected:
  std::unique_ptr<KORVA> plug = std::make_unique<KORVA>(MakeInstanceInfo());
  KORVAInspector inspect{*plug};

  /** Sets a parameter the way the platform does, then maps it. */
  void Set(int idx, double value)
  {
    plug->GetParam(idx)->Set(value);
    plug->OnParamChange(idx);
  }
};

} // namespace korva::test
