// Checks a shared object before dlopen maps it. dlopen maps every PT_LOAD segment at the
// size its header declares; pages past the end of a truncated file fault with SIGBUS on the
// first touch, inside the loader, before any error can be returned. Internal to libkorva_apple.
#pragma once

#include <string>

namespace apple::detail
{

// Empty when the file is an x86-64 ELF shared object that holds every segment it declares;
// otherwise what is wrong, in a few words for one line. Reads the headers only.
// [any-thread]
std::string elfImageProblem(const std::string& path);

} // namespace apple::detail
