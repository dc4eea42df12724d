// The editor's view as a host reaches it in the built bundle: the Cocoa view property, the
// class found by name in the loaded executable, the factory's view and its picture.
#include <cstring>
#include <string>

#include <AppKit/AppKit.h>
#include <AudioToolbox/AudioComponentBundles.h>
#include <AudioToolbox/AudioToolbox.h>
#include <AudioUnit/AUCocoaUIView.h>
#include <CoreFoundation/CoreFoundation.h>
#include <gtest/gtest.h>
#include <objc/runtime.h>

namespace korva::test
{

namespace
{

// Follows a host's order of calls: register the component from the bundle directory, make a unit,
// ask it for its Cocoa view info, load the executable at the location in that info, and then look
// the class up by name. The object made from that class is used through AUCocoaUIBase, and the
// view it returns is measured, drawn to a PNG and taken out of a window. A second test gives the
// runtime names that match no class. Fatal assertions guard the steps whose results later lines
// dereference.
std::string Text(CFStringRef s)
{
  // A null string, or one that does not fit the 256 bytes with its terminator, comes back as "".
  char buffer[256] = {};
  return s && CFStringGetCString(s, buffer, sizeof(buffer), kCFStringEncodingUTF8) ? buffer : "";
}

// Widens each byte before shifting, so a first byte of 0x80 or more does not shift into the sign
// of an int. The bytes 00 00 03 16 give 0x316, which is 790.
UInt32 BigEndian32(const UInt8* p)
{
  return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | UInt32(p[3]);
}

TEST(BundleView, TheHostFindsTheClassByNameAndGetsTheEditorsView)
{
  NSAutoreleasePoolScope pool;
  const std::string path = KORVA_BUNDLE_DIR;
  CFURLRef url = CFURLCreateFromFileSystemRepresentation(
    kCFAllocatorDefault, reinterpret_cast<const UInt8*>(path.c_str()), static_cast<CFIndex>(path.size()), true);
  AudioComponent component = nullptr;
  ASSERT_EQ(AudioComponentRegisterBundle(url, &component, 1, nullptr, nullptr), noErr);
  CFRelease(url);
  AudioComponentInstance unit = nullptr;
  ASSERT_EQ(AudioComponentInstanceNew(component, &unit), noErr);

  AudioUnitCocoaViewInfo info{};
  UInt32 size = sizeof(info);
  ASSERT_EQ(AudioUnitGetProperty(unit, kAudioUnitProperty_CocoaUI, kAudioUnitScope_Global, 0, &info, &size), noErr);
  const std::string className = Text(info.mCocoaAUViewClass[0]);
  EXPECT_EQ(className, "KORVA_View");
  CFBundleRef bundle = CFBundleCreate(kCFAllocatorDefault, info.mCocoaAUViewBundleLocation);
  ASSERT_TRUE(CFBundleLoadExecutable(bundle));

  Class cls = objc_getClass(className.c_str());
  ASSERT_NE(cls, nullptr);
  EXPECT_STREQ(class_getName(cls), "KORVA_View");
  EXPECT_STREQ(class_getName(class_getSuperclass(cls)), "NSObject");
  EXPECT_EQ(objc_lookUpClass("KORVA_View"), cls);

  NSObject* object = class_createInstance(cls, 0)->init();
  ASSERT_TRUE(object->conformsToProtocol("AUCocoaUIBase"));
  auto* factory = static_cast<AUCocoaUIBase*>(object);
  EXPECT_STREQ(factory->description()->UTF8String(), "KORVA View");
  EXPECT_EQ(factory->interfaceVersion(), 0u);

  // The 400 by 300 passed here is a preferred size; the editor keeps its own 790 by 213.
  NSView* view = factory->uiViewForAudioUnit(unit, NSMakeSize(400, 300));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame().size.width, 790.0);
  EXPECT_EQ(view->frame().size.height, 213.0);

  // Its picture, as a PNG of its size in pixels.
  NSBitmapImageRep* rep = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
  view->cacheDisplayInRect(view->bounds(), rep);
  CFDataRef png = rep->representationUsingType(NSBitmapImageFileTypePNG, nullptr);
  ASSERT_NE(png, nullptr);
  // A PNG starts with an 8-byte signature, then the IHDR chunk's length and type, 4 bytes each.
  // Width therefore sits at byte 16 and height at byte 20, so both reads need 24 bytes.
  ASSERT_GT(CFDataGetLength(png), 24);
  EXPECT_EQ(std::memcmp(CFDataGetBytePtr(png), "\x89PNG", 4), 0);
  EXPECT_EQ(BigEndian32(CFDataGetBytePtr(png) + 16), 790u);
  EXPECT_EQ(BigEndian32(CFDataGetBytePtr(png) + 20), 213u);
  CFRelease(png);

  // The host closes the editor by taking the view out of its window.
  NSWindow* window =
    (new NSWindow())
      ->initWithContentRect(NSMakeRect(0, 0, 790, 213), NSWindowStyleMaskTitled, NSBackingStoreBuffered, false);
  window->contentView()->addSubview(view);
  view->removeFromSuperview();
  window->release();

  object->release();
  CFRelease(bundle);
  // The caller of the Cocoa view property owns the URL and the class name it returns, so both are
  // released here.
  CFRelease(info.mCocoaAUViewBundleLocation);
  CFRelease(info.mCocoaAUViewClass[0]);
  EXPECT_EQ(AudioComponentInstanceDispose(unit), noErr);
}

TEST(BundleView, UnknownOrMalformedClassNamesFindNothing)
{
  for (const char* name : {"NoSuchClass", "", "KORVA View", "0KORVA", "../KORVA_View"})
    EXPECT_EQ(objc_getClass(name), nullptr) << name;
  EXPECT_EQ(objc_getClass(nullptr), nullptr);
  EXPECT_EQ(class_createInstance(nullptr, 0), nullptr);
  EXPECT_EQ(class_createInstance(&NSObject_class_record, 0), nullptr); // the root class makes no instances
}

} // namespace

} // namespace korva::test
