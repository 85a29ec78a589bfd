/*
 * Loads the About picture into a host handle and draws the effect's custom UI with Drawbot. On
 * macOS the picture is a PNG in the bundle's Resources folder decoded to RGB; on Windows it is an
 * embedded PNG resource decoded to RGBA and reordered to BGRA. Both copy the pixels into a new
 * unlocked host handle on the DrawbotCachedImage. HandleEvent sends draw events in the effect
 * panel to DrawEvent, which paints the box, picture and status line, and all other draw events to
 * DrawCompUIEvent, which paints the red status overlay. Each event holds the Drawbot suite table
 * and a drawing reference, lets RAII holders give back locks and objects, and reports the first
 * error; text passes a UTF-8 to UTF-16 conversion that throws std::range_error on malformed input.
 */
#include "core/Quorvex_UI_Handler.h"

#include <cstring>
#include <memory>
#include <new>

#include "AEGP_SuiteHandler.h"
#include "LogsController.h"
#include "core/Quorvex_Version.h"

#if defined(AE_OS_MAC)
#include <Foundation/NSBundle.hpp>
#endif

// stb_image is compiled into this unit only, with private linkage, so that nothing else that
// links the plug-in objects can clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

// ---- About image ----------------------------------------------------------------------------

namespace {

// Frees the decoded stb buffer with stbi_image_free on every return path, including the early
// failures in both loaders.
struct StbPixelsDeleter {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, StbPixelsDeleter>;

// Copies decoded pixels into a new host handle owned by the record. The handle is left unlocked.
PF_Err StorePixelsInHandle(PF_InData* in_data, DrawbotCachedImage* image, const unsigned char* bytes) {
  // The byte count is width × height × channels, so the caller must set all three first; for
  // example 200 × 50 at 3 channels gives 30000 bytes.
  const auto size = static_cast<A_u_long>(image->width) * static_cast<A_u_long>(image->height) *
                    static_cast<A_u_long>(image->channels);
  AEGP_SuiteHandler suites(in_data->pica_basicP);
  PF_HandleSuite1* handles = suites.HandleSuite1();
  PF_Handle handle = handles->host_new_handle(size);
  if (!handle) return PF_Err_OUT_OF_MEMORY;
  // A lock is needed to get a writable pointer; when it fails the fresh handle is disposed so
  // nothing is left behind.
  void* memory = handles->host_lock_handle(handle);
  if (!memory) {
    handles->host_dispose_handle(handle);
    return PF_Err_OUT_OF_MEMORY;
  }
  // bytes must hold at least size bytes, and the copy must finish before the unlock.
  std::memcpy(memory, bytes, size);
  handles->host_unlock_handle(handle);
  // Set only on success, so a failing call leaves image->pixels as it was.
  image->pixels = handle;
  return PF_Err_NONE;
}

}  // namespace

#if defined(AE_OS_MAC)

std::string ui::getResourcesPath(PF_InData*) {
  // With no bundle of our identifier the path leads nowhere, so the loader fails as for a missing file.
  std::string bundlePath;
  NS::String* identifier = NS::String::string(quorvex::kBundleIdentifier, NS::UTF8StringEncoding);
  if (NS::Bundle* bundle = NS::Bundle::bundleWithIdentifier(identifier)) {
    bundlePath = bundle->bundlePath()->utf8String();
  }
  // The path always ends in a slash so a file name can be appended directly.
  return bundlePath + "/Contents/Resources/";
}

PF_Err LoadAboutImage(PF_InData* in_data, DrawbotCachedImage* image) {
  const std::string folder = ui::getResourcesPath(in_data);
  spdlog_log("Resources: " + folder);
  const std::string path = folder + "about_image.png";

  int width = 0, height = 0, fileChannels = 0;
  // Asking stb for 3 channels converts any PNG, grey or with alpha, to packed RGB, matching the
  // channels value set below.
  StbPixels decoded(stbi_load(path.c_str(), &width, &height, &fileChannels, 3));
  if (!decoded) {
    spdlog_log("Cannot load 'about' image at: " + path);
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  image->width = width;
  image->height = height;
  image->channels = 3;
  // pixelLayout is not read here; DrawPicture hands it to NewImageFromBuffer together with a row
  // stride of channels × width.
  image->pixelLayout = 0;
  return StorePixelsInHandle(in_data, image, decoded.get());
}

#elif defined(AE_OS_WIN)

// GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS with the address of this very function finds the module
// that holds this code, not the host executable; on failure the result is null.
HMODULE ui::getPluginModule() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCSTR>(&ui::getPluginModule), &module)) {
    return nullptr;
  }
  return module;
}

namespace {

// RGBA -> BGRA, pixel by pixel.
std::unique_ptr<unsigned char[]> SwapRedAndBlue(const unsigned char* rgba, std::size_t pixelCount) {
  // The nothrow form turns an allocation failure into an empty pointer, which the caller maps to
  // PF_Err_OUT_OF_MEMORY instead of an exception; the input must hold pixelCount × 4 bytes.
  std::unique_ptr<unsigned char[]> bgra(new (std::nothrow) unsigned char[pixelCount * 4]);
  if (!bgra) return bgra;
  // For each 4-byte pixel R,G,B,A becomes B,G,R,A; alpha keeps its place.
  for (std::size_t i = 0; i < pixelCount * 4; i += 4) {
    bgra[i + 0] = rgba[i + 2];
    bgra[i + 1] = rgba[i + 1];
    bgra[i + 2] = rgba[i + 0];
    bgra[i + 3] = rgba[i + 3];
  }
  return bgra;
}

}  // namespace

PF_Err LoadAboutImage(PF_InData* in_data, DrawbotCachedImage* image) {
  // The resource is found by numeric type and name in the plug-in's own module.
  HRSRC resource = FindResourceA(ui::getPluginModule(), MAKEINTRESOURCEA(254), MAKEINTRESOURCEA(255));
  if (!resource) {
    LOG_ERROR("Cannot find 'about' resource.");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  const DWORD size = SizeofResource(ui::getPluginModule(), resource);
  // The pointer from LockResource is read-only memory of the loaded module; nothing here frees it.
  const void* bytes = LockResource(LoadResource(ui::getPluginModule(), resource));
  if (!bytes) {
    LOG_ERROR("Cannot lock 'about' resource.");
    return PF_Err_BAD_CALLBACK_PARAM;
  }

  int width = 0, height = 0, fileChannels = 0;
  // Four channels are requested so the output is RGBA whatever the PNG holds, matching the 4-byte
  // stride SwapRedAndBlue walks.
  StbPixels decoded(stbi_load_from_memory(static_cast<const stbi_uc*>(bytes), static_cast<int>(size), &width,
                                          &height, &fileChannels, 4));
  if (!decoded) {
    LOG_ERROR("Cannot load 'about' image.");
    return PF_Err_BAD_CALLBACK_PARAM;
  }
  image->width = width;
  image->height = height;
  image->pixelLayout = 3;
  // The pixel count is multiplied in size_t so large images do not overflow int.
  const auto bgra = SwapRedAndBlue(decoded.get(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  // The RGBA copy is freed before the handle is made, so at most the BGRA copy and the handle
  // coexist.
  decoded.reset();
  if (!bgra) return PF_Err_OUT_OF_MEMORY;
  // Set only after the conversion worked and before StorePixelsInHandle sizes the handle from it:
  // 300 × 60 pixels give 72000 bytes.
  image->channels = 4;
  return StorePixelsInHandle(in_data, image, bgra.get());
}

#endif

// ---- end of about image ---------------------------------------------------------------------

// ---- Custom UI drawing ----------------------------------------------------------------------

#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "AEFX_SuiteHelper.h"
#include "MachineInfo.h"
#include "core/Quorvex.h"

#if defined(AE_OS_MAC)
#include <CoreFoundation/CoreFoundation.h>
#endif

namespace {

// Drawbot colours are RGBA floats from 0 to 1.
constexpr DRAWBOT_ColorRGBA kBoxColour{0.11f, 0.11f, 0.11f, 1.0f};
constexpr DRAWBOT_ColorRGBA kMessageColour{1.0f, 0.15f, 0.05f, 0.9f};
constexpr DRAWBOT_ColorRGBA kLabelColour{1.0f, 1.0f, 1.0f, 0.9f};
constexpr DRAWBOT_ColorRGBA kNameColour{0.17f, 0.70f, 0.46f, 1.0f};
constexpr DRAWBOT_ColorRGBA kOverlayColour{1.0f, 0.0f, 0.0f, 1.0f};
constexpr float kControlFontSize = 11.0f;
constexpr float kOverlayMessageFontSize = 20.0f;
constexpr float kOverlayHintFontSize = 14.0f;
constexpr float kImageOpacity = 1.0f;
// Pixel offsets: text starts kTextInset right of the control's left edge, its baseline
// kTextBaselineBelowImage below the picture, and without a picture kTextStripHeight is kept free
// at the bottom for it.
constexpr A_long kTextInset = 5;
constexpr A_long kTextBaselineBelowImage = 14;
constexpr A_long kTextStripHeight = 20;
// Horizontal gap from the start of the "GPU:" label to the start of the GPU name.
constexpr float kGpuNameOffset = 27.0f;
constexpr DRAWBOT_PointF32 kOverlayMessageOrigin{10.0f, 30.0f};
constexpr float kOverlayHintDrop = 14.0f;
constexpr const char* kGpuLabel = "GPU:";

// The first failure is the one the host hears about.
void KeepFirst(PF_Err& err, PF_Err result) {
  // Once err holds a failure, later results are dropped, failures included.
  if (!err) err = result;
}

// The Drawbot suite table of one event: given back once, also when an exception leaves the handler.
class DrawbotSuiteTable {
 public:
  // acquired_ is declared after suites_, so suites_ is zero-initialised before the acquire call
  // fills it; reordering those fields would let that initialisation wipe the acquired table.
  DrawbotSuiteTable(PF_InData* in_data, PF_OutData* out_data)
      : in_data_(in_data), out_data_(out_data), acquired_(AEFX_AcquireDrawbotSuites(in_data, out_data, &suites_)) {
    held_ = acquired_ == PF_Err_NONE;
  }
  ~DrawbotSuiteTable() { Release(); }
  DrawbotSuiteTable(const DrawbotSuiteTable&) = delete;
  DrawbotSuiteTable& operator=(const DrawbotSuiteTable&) = delete;

  PF_Err AcquireResult() const { return acquired_; }
  const DRAWBOT_Suites& suites() const { return suites_; }
  // A table that never arrived was given back by the acquiring helper already.
  PF_Err Release() {
    // held_ is cleared first, so an explicit Release followed by the destructor gives the table
    // back only once.
    if (!held_) return PF_Err_NONE;
    held_ = false;
    return AEFX_ReleaseDrawbotSuites(in_data_, out_data_);
  }

 private:
  PF_InData* in_data_;
  PF_OutData* out_data_;
  DRAWBOT_Suites suites_{};
  PF_Err acquired_;
  bool held_ = false;
};

// A locked host handle, unlocked once, at the latest when the holder goes.
class LockedHandle {
 public:
  LockedHandle(PF_HandleSuite1* handles, PF_Handle handle)
      : handles_(handles), handle_(handle), data_(handle ? handles->host_lock_handle(handle) : nullptr) {}
  ~LockedHandle() { Unlock(); }
  LockedHandle(const LockedHandle&) = delete;
  LockedHandle& operator=(const LockedHandle&) = delete;

  void* data() const { return data_; }
  // Can be called early and again; the destructor's call after an explicit Unlock does nothing.
  void Unlock() {
    if (handle_) handles_->host_unlock_handle(handle_);
    handle_ = nullptr;
    data_ = nullptr;
  }

 private:
  PF_HandleSuite1* handles_;
  PF_Handle handle_;
  void* data_;
};

// A Drawbot object made by the handler itself, released once, at the latest when the holder goes.
class HeldObject {
 public:
  explicit HeldObject(const DRAWBOT_Suites& suites) : suites_(suites) {}
  ~HeldObject() { Release(); }
  HeldObject(const HeldObject&) = delete;
  HeldObject& operator=(const HeldObject&) = delete;

  // Each holder in this file is filled through out() once, while still empty, by the suite call
  // that makes the object.
  DRAWBOT_ObjectRef* out() { return &ref_; }
  DRAWBOT_ObjectRef get() const { return ref_; }
  PF_Err Release() {
    if (!ref_) return PF_Err_NONE;
    const PF_Err err = suites_.supplier_suiteP->ReleaseObject(ref_);
    ref_ = nullptr;
    return err;
  }

 private:
  // Held by reference, so the suite table must outlive the holder; every holder here is a local
  // within the table's lifetime.
  const DRAWBOT_Suites& suites_;
  DRAWBOT_ObjectRef ref_ = nullptr;
};

// The custom UI suite is held only for the lookup; on failure the drawing reference is set to
// null, which both event handlers test.
PF_Err AcquireDrawingReference(PF_InData* in_data, PF_OutData* out_data, PF_ContextH context,
                               DRAWBOT_DrawRef* drawing) {
  void* suite = nullptr;
  PF_Err err = AEFX_AcquireSuite(in_data, out_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1,
                                 nullptr, &suite);
  if (err) return err;
  err = static_cast<PF_EffectCustomUISuite1*>(suite)->PF_GetDrawingReference(context, drawing);
  if (err) *drawing = nullptr;
  // A failure to give the suite back is reported only when the lookup itself succeeded.
  KeepFirst(err, AEFX_ReleaseSuite(in_data, out_data, kPFEffectCustomUISuite, kPFEffectCustomUISuiteVersion1,
                                   nullptr));
  return err;
}

PF_Err DrawText(const DRAWBOT_Suites& suites, DRAWBOT_SurfaceRef surface, DRAWBOT_BrushRef brush,
                DRAWBOT_FontRef font, const std::string& text, DRAWBOT_PointF32 origin) {
  // May throw std::range_error on malformed UTF-8, which leaves this function; the buffer lives
  // until DrawString has returned.
  const std::unique_ptr<DRAWBOT_UTF16Char[]> units = ui::stringToUTF16Char(text);
  return suites.surface_suiteP->DrawString(surface, brush, font, units.get(), &origin, kDRAWBOT_TextAlignment_Left,
                                           kDRAWBOT_TextTruncation_None, 0.0f);
}

// A font whose making failed is not handed to the host; its failure is the result instead.
PF_Err DrawText(const DRAWBOT_Suites& suites, DRAWBOT_SurfaceRef surface, const ui::Font& font,
                const std::string& text, DRAWBOT_PointF32 origin) {
  // A nonzero status means the font or its brush was not made.
  if (font.status) return font.status;
  return DrawText(suites, surface, font.brush, font.font, text, origin);
}

struct AboutLayout {
  DRAWBOT_RectF32 box;
  DRAWBOT_PointF32 imageOrigin;
  DRAWBOT_PointF32 textOrigin;
};

// Integer pixels first, floats last. Without an about image the box spans the control and the
// text keeps its place in the strip at the control's bottom.
AboutLayout LayOutAboutControl(const PF_Rect& frame, const DrawbotCachedImage* image) {
  // Example with frame left 10, top 20, right 310, bottom 120 and no picture: box 300 wide and 100
  // high, pictureHeight max(100 − 20, 0) = 80, text at (15, 114); with a 200 × 60 picture the box
  // is 200 wide and the text at (15, 94).
  const A_long frameHeight = frame.bottom - frame.top;
  const A_long boxWidth = image ? image->width : frame.right - frame.left;
  // The clamp keeps the text from going above the frame's top when the control is shorter than the
  // strip.
  const A_long pictureHeight = image ? image->height : std::max<A_long>(frameHeight - kTextStripHeight, 0);
  const A_long textX = frame.left + kTextInset;
  const A_long textY = frame.top + pictureHeight + kTextBaselineBelowImage;
  return AboutLayout{
      {static_cast<float>(frame.left), static_cast<float>(frame.top), static_cast<float>(boxWidth),
       static_cast<float>(frameHeight)},
      {static_cast<float>(frame.left), static_cast<float>(frame.top)},
      {static_cast<float>(textX), static_cast<float>(textY)},
  };
}

std::string GpuNameText(const Machine::SystemInfo& status) {
  // A gpuName "A" with framework "B" gives "A B"; an empty framework gives just the name, with no
  // trailing space.
  return status.gpuFramework.empty() ? status.gpuName : status.gpuName + " " + status.gpuFramework;
}

// References to fonts owned by DrawAboutControl, which releases them when it returns.
struct ControlFonts {
  ui::Font& label;
  ui::Font& name;
  ui::Font& message;
};

// The red message when there is one, else the GPU line when the GPU is known, else nothing.
PF_Err DrawStatusLine(const DRAWBOT_Suites& suites, DRAWBOT_SurfaceRef surface, const ControlFonts& fonts,
                      const Machine::SystemInfo& status, DRAWBOT_PointF32 origin) {
  if (!status.statusMessage.empty()) return DrawText(suites, surface, fonts.message, status.statusMessage, origin);
  if (status.gpuName.empty()) return PF_Err_NONE;
  // The GPU name is drawn only when the label succeeded, kGpuNameOffset to its right.
  PF_Err err = DrawText(suites, surface, fonts.label, kGpuLabel, origin);
  origin.x += kGpuNameOffset;
  if (!err) err = DrawText(suites, surface, fonts.name, GpuNameText(status), origin);
  return err;
}

PF_Err DrawPicture(const DRAWBOT_Suites& suites, DRAWBOT_SupplierRef supplier, DRAWBOT_SurfaceRef surface,
                   const DrawbotCachedImage* image, LockedHandle& pixels, HeldObject& picture,
                   DRAWBOT_PointF32 origin) {
  PF_Err err = PF_Err_NONE;
  // With no picture, or a lock that gave no data, no image object is made, picture stays null,
  // DrawImage is skipped and the result is success.
  if (image && pixels.data()) {
    // The row stride is channels × width, for example 200 RGB pixels give 600 bytes.
    err = suites.supplier_suiteP->NewImageFromBuffer(supplier, image->width, image->height,
                                                     image->channels * image->width, image->pixelLayout,
                                                     pixels.data(), picture.out());
  }
  // The pixel handle is unlocked as soon as the image object has been made, before drawing.
  pixels.Unlock();
  if (!err && picture.get()) err = suites.surface_suiteP->DrawImage(surface, picture.get(), &origin, kImageOpacity);
  return err;
}

// Everything of the About control between the drawing reference and the release of the suite table.
PF_Err DrawAboutControl(PF_InData* in_data, const DRAWBOT_Suites& suites, DRAWBOT_DrawRef drawing,
                        const PF_Rect& frame, PF_Err err) {
  DRAWBOT_SupplierRef supplier = nullptr;
  DRAWBOT_SurfaceRef surface = nullptr;
  // err arrives from DrawEvent; after an earlier failure supplier and surface stay null, and the
  // brush, path and fonts turn that into PF_Err_BAD_CALLBACK_PARAM themselves.
  if (!err) err = suites.drawbot_suiteP->GetSupplier(drawing, &supplier);
  if (!err) err = suites.drawbot_suiteP->GetSurface(drawing, &surface);

  AEGP_SuiteHandler handlerSuites(in_data->pica_basicP);
  PF_HandleSuite1* handles = handlerSuites.HandleSuite1();
  // The global data stays locked until after the status line, because image points into it.
  LockedHandle globals(handles, in_data->global_data);
  const auto* global = static_cast<const GlobalData*>(globals.data());
  const DrawbotCachedImage* image = global ? global->aboutImage : nullptr;
  LockedHandle pixels(handles, image ? image->pixels : nullptr);
  const AboutLayout layout = LayOutAboutControl(frame, image);

  ui::ColoredBrush boxBrush(suites, supplier, kBoxColour);
  ui::Path box(suites, supplier, surface);
  // The box is tried whatever err holds, and its result is not merged into err.
  box.DrawBox(boxBrush, layout.box);  // a missing background is no reason to stop

  HeldObject picture(suites);
  if (!err) {
    err = DrawPicture(suites, supplier, surface, image, pixels, picture, layout.imageOrigin);
  }
  // A no-op when DrawPicture ran; it covers the path where an earlier error skipped DrawPicture.
  pixels.Unlock();

  ui::Font label(suites, supplier, kLabelColour, kControlFontSize);
  ui::Font name(suites, supplier, kNameColour, kControlFontSize);
  ui::Font message(suites, supplier, kMessageColour, kControlFontSize);
  // The status is held as a local value for the rest of this draw.
  const Machine::SystemInfo status = Machine::SkeletonInfo::getInstance().snapshot();
  if (!err) err = DrawStatusLine(suites, surface, ControlFonts{label, name, message}, status, layout.textOrigin);

  globals.Unlock();
  // The picture is released before the fonts, path and brush are destroyed; its failure counts
  // only when drawing succeeded.
  KeepFirst(err, picture.Release());
  return err;  // the fonts, the path and the brush give back their objects here
}

// The overlay's message and hint, while there is a message.
PF_Err DrawStatusOverlay(const DRAWBOT_Suites& suites, DRAWBOT_DrawRef drawing, PF_Err err) {
  DRAWBOT_SupplierRef supplier = nullptr;
  DRAWBOT_SurfaceRef surface = nullptr;
  if (!err) err = suites.drawbot_suiteP->GetSupplier(drawing, &supplier);
  if (!err) err = suites.drawbot_suiteP->GetSurface(drawing, &surface);

  const Machine::SystemInfo status = Machine::SkeletonInfo::getInstance().snapshot();
  // Without a message nothing is made or drawn, and the incoming result is returned.
  if (status.statusMessage.empty()) return err;

  HeldObject largeFont(suites);
  HeldObject smallFont(suites);
  HeldObject brush(suites);
  // Each object is made only after the previous one succeeded; releasing a holder that stayed
  // empty returns PF_Err_NONE.
  if (!err) err = suites.supplier_suiteP->NewDefaultFont(supplier, kOverlayMessageFontSize, largeFont.out());
  if (!err) err = suites.supplier_suiteP->NewDefaultFont(supplier, kOverlayHintFontSize, smallFont.out());
  if (!err) err = suites.supplier_suiteP->NewBrush(supplier, &kOverlayColour, brush.out());

  DRAWBOT_PointF32 origin = kOverlayMessageOrigin;
  if (!err) err = DrawText(suites, surface, brush.get(), largeFont.get(), status.statusMessage, origin);
  // The hint's baseline sits 14 pixels below the message's: (10, 30), then (10, 44).
  origin.y += kOverlayHintDrop;
  if (!err) err = DrawText(suites, surface, brush.get(), smallFont.get(), status.statusHint, origin);

  // All three are released even after a failure, and the first failure is kept.
  KeepFirst(err, brush.Release());
  KeepFirst(err, largeFont.Release());
  KeepFirst(err, smallFont.Release());
  return err;
}

// ---- UTF-8 to UTF-16

[[noreturn]] void ThrowMalformedUtf8() { throw std::range_error("Malformed UTF-8 text"); }

struct Utf8Lead {
  unsigned char first, last;  // range of lead bytes
  int continuationBytes;
  char32_t payloadMask;
  char32_t smallest;  // anything below is an overlong form
};
// A lead byte in none of these ranges, every continuation byte included, makes DecodeUtf8CodePoint
// throw.
constexpr Utf8Lead kUtf8Leads[] = {
    {0xC2, 0xDF, 1, 0x1F, 0x80},
    {0xE0, 0xEF, 2, 0x0F, 0x800},
    {0xF0, 0xF4, 3, 0x07, 0x10000},
};

char32_t DecodeUtf8CodePoint(const std::string& text, std::size_t& at) {
  // at must be below text.size() on entry; it is advanced past every byte consumed.
  const auto lead = static_cast<unsigned char>(text[at++]);
  if (lead < 0x80) return lead;
  const auto form = std::find_if(std::begin(kUtf8Leads), std::end(kUtf8Leads),
                                 [lead](const Utf8Lead& candidate) { return lead >= candidate.first && lead <= candidate.last; });
  if (form == std::end(kUtf8Leads)) ThrowMalformedUtf8();
  // Example: bytes 0xC3 0xA9 match the first row, 0xC3 & 0x1F = 0x03, then (0x03 << 6) | 0x29 =
  // 0xE9, at least 0x80, so U+00E9 is returned.
  char32_t codePoint = lead & form->payloadMask;
  for (int i = 0; i < form->continuationBytes; ++i) {
    // A sequence cut off at the end of the text throws instead of reading past it.
    if (at >= text.size()) ThrowMalformedUtf8();
    const auto next = static_cast<unsigned char>(text[at++]);
    if ((next & 0xC0) != 0x80) ThrowMalformedUtf8();
    codePoint = (codePoint << 6) | (next & 0x3Fu);
  }
  const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
  // Overlong forms, values above 0x10FFFF and surrogate code points are all rejected.
  if (codePoint < form->smallest || codePoint > 0x10FFFF || surrogate) ThrowMalformedUtf8();
  return codePoint;
}

// One UTF-16 code unit per wide character: characters beyond the first plane take two.
std::wstring Utf16UnitsFromUtf8(const std::string& text) {
  std::wstring units;
  // The unit count never exceeds the byte count, since one to three bytes make one unit and four
  // bytes make two.
  units.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const char32_t codePoint = DecodeUtf8CodePoint(text, at);
    if (codePoint < 0x10000) {
      units.push_back(static_cast<wchar_t>(codePoint));
    } else {
      // Example for U+1F600: 0x1F600 − 0x10000 = 0xF600, 0xF600 >> 10 = 0x3D gives 0xD83D, 0xF600
      // & 0x3FF = 0x200 gives 0xDE00.
      units.push_back(static_cast<wchar_t>(0xD800 + ((codePoint - 0x10000) >> 10)));
      units.push_back(static_cast<wchar_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF)));
    }
  }
  return units;
}

}  // namespace

// Returns a zero-terminated UTF-16 array owned by the caller; malformed UTF-8 throws
// std::range_error.
std::unique_ptr<DRAWBOT_UTF16Char[]> ui::stringToUTF16Char(const std::string& text) {
  const std::wstring units = Utf16UnitsFromUtf8(text);
  const std::size_t length = units.size();
  // One slot more than the units for the terminating zero.
  auto out = std::make_unique<DRAWBOT_UTF16Char[]>(length + 1);
  ui::stringLiteralIntoUTF16(units.c_str(), out.get());
  out[length] = 0;
  return out;
}

#if defined(AE_OS_MAC)

void ui::stringLiteralIntoUTF16(const wchar_t* text, DRAWBOT_UTF16Char* out) {
  // The wide characters are handed over as raw UTF-32LE bytes, four per character, so a different
  // width would misread them.
  static_assert(sizeof(wchar_t) == 4, "a wide character is read as one UTF-32 value");
  const auto length = static_cast<CFIndex>(std::wcslen(text));
  CFStringRef string = CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(text),
                                               length * 4, kCFStringEncodingUTF32LE, false);
  if (!string) throw std::range_error("Text cannot be converted to UTF-16");
  // Room for length 16-bit units, one per wide character, and the zero goes right after however
  // many were converted.
  const CFIndex converted = CFStringGetBytes(string, CFRangeMake(0, length), kCFStringEncodingUnicode, 0, false,
                                             reinterpret_cast<UInt8*>(out), length * 2, nullptr);
  out[converted] = 0;
  CFRelease(string);
}

#elif defined(AE_OS_WIN)

// Windows copies with wcscpy_s, its wchar_t being one UTF-16 unit. Here wchar_t is 32 bits wide,
// so the units (every one below 0x10000) are narrowed into 16-bit units instead.
void ui::stringLiteralIntoUTF16(const wchar_t* text, DRAWBOT_UTF16Char* out) {
  // Each wide character is taken as one UTF-16 unit and narrowed to 16 bits, then terminated with
  // zero.
  const std::size_t length = std::wcslen(text);
  for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<DRAWBOT_UTF16Char>(static_cast<char16_t>(text[i]));
  out[length] = 0;
}

#endif

// ---- Drawbot wrappers

ui::ColoredBrush::ColoredBrush(const DRAWBOT_Suites& drawbotSuites, DRAWBOT_SupplierRef eventSupplier,
                               DRAWBOT_ColorRGBA brushColour)
    : colour(brushColour), supplier(eventSupplier), suites(drawbotSuites) {
  // Without a supplier (the host refused one) there is nothing to ask.
  status = supplier ? suites.supplier_suiteP->NewBrush(supplier, &colour, &brush) : PF_Err_BAD_CALLBACK_PARAM;
}

// The brush is released only when it was made; the release result is kept in status.
ui::ColoredBrush::~ColoredBrush() {
  if (!status && brush) status = suites.supplier_suiteP->ReleaseObject(brush);
}

ui::Path::Path(const DRAWBOT_Suites& drawbotSuites, DRAWBOT_SupplierRef eventSupplier, DRAWBOT_SurfaceRef eventSurface)
    : suites(drawbotSuites), surface(eventSurface), supplier(eventSupplier) {
  // Without a supplier no path is made, so DrawBox returns the error and the destructor releases
  // nothing.
  status = supplier ? suites.supplier_suiteP->NewPath(supplier, &path) : PF_Err_BAD_CALLBACK_PARAM;
}

// Returns the path's, then the brush's, stored failure before touching the surface.
A_long ui::Path::DrawBox(ColoredBrush& brush, DRAWBOT_RectF32 rect) {
  if (status) return status;
  if (brush.status) return brush.status;
  if (!surface) return PF_Err_BAD_CALLBACK_PARAM;
  A_long err = suites.path_suiteP->AddRect(path, &rect);
  // The rectangle path is filled with the winding rule using the brush's colour.
  if (!err) err = suites.surface_suiteP->FillPath(surface, brush.brush, path, kDRAWBOT_FillType_Winding);
  return err;
}

ui::Path::~Path() {
  if (path && !status) suites.supplier_suiteP->ReleaseObject(path);
}

ui::Font::Font(const DRAWBOT_Suites& drawbotSuites, DRAWBOT_SupplierRef supplier, DRAWBOT_ColorRGBA fontColour,
               float fontSize)
    : size(fontSize), colour(fontColour), suites(drawbotSuites) {
  // The result of making the font is kept until destruction, so a failed font is never drawn with.
  if (!supplier) {
    status = PF_Err_BAD_CALLBACK_PARAM;
    return;
  }
  // A size of 0 asks the host for its default size first; the fonts in this file all pass nonzero
  // sizes.
  if (size == 0.0f) status = suites.supplier_suiteP->GetDefaultFontSize(supplier, &size);
  if (!status) status = suites.supplier_suiteP->NewDefaultFont(supplier, size, &font);
  // The brush is made only when the font was, so status reports the first failing step.
  if (!status) status = suites.supplier_suiteP->NewBrush(supplier, &colour, &brush);
}

// Both objects are given back even when the first release fails; the first failure is kept.
ui::Font::~Font() {
  A_long err = PF_Err_NONE;
  // Each object is released on its own, so a failed brush release still lets the font go.
  if (brush) err = suites.supplier_suiteP->ReleaseObject(brush);
  if (font) KeepFirst(err, suites.supplier_suiteP->ReleaseObject(font));
  status = err;
}

// ---- Event handlers

PF_Err HandleEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
                   PF_EventExtra* extra) {
  // A missing event record is rejected with PF_Err_INVALID_INDEX.
  if (!extra) {
    LOG_ERROR("Something wrong. Extra is MULL");
    return PF_Err_INVALID_INDEX;
  }
  // Only draw events are handled; any other event returns success without setting output flags.
  if (extra->e_type != PF_Event_DRAW) return PF_Err_NONE;
  // A missing context also goes to DrawCompUIEvent.
  const bool effectPanel = extra->contextH && extra->contextH->w_type == PF_Window_EFFECT;
  return effectPanel ? DrawEvent(in_data, out_data, params, output, extra)
                     : DrawCompUIEvent(in_data, out_data, params, output, extra);
}

PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra* extra) {
  // Only the control area of the effect panel is drawn here.
  if (extra->effect_win.area != PF_EA_CONTROL) return PF_Err_NONE;

  DrawbotSuiteTable table(in_data, out_data);
  PF_Err err = table.AcquireResult();
  DRAWBOT_DrawRef drawing = nullptr;
  if (!err) err = AcquireDrawingReference(in_data, out_data, extra->contextH, &drawing);
  // A null drawing reference covers both failures, a suite table that never arrived and a failed
  // lookup.
  if (!drawing) {
    KeepFirst(err, table.Release());
    LOG_ERROR("Cannot acquire Drawing Reference");
    return err;
  }

  // err can still be nonzero here when the drawing reference came but the custom UI suite could
  // not be given back; DrawAboutControl then skips its Drawbot lookups.
  err = DrawAboutControl(in_data, table.suites(), drawing, extra->effect_win.current_frame, err);
  KeepFirst(err, table.Release());
  // The event is marked as handled only when every step, the table's release included, succeeded.
  if (!err) extra->evt_out_flags = PF_EO_HANDLED_EVENT;
  return err;
}

PF_Err DrawCompUIEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
                       PF_EventExtra* extra) {
  DrawbotSuiteTable table(in_data, out_data);
  PF_Err err = table.AcquireResult();
  DRAWBOT_DrawRef drawing = nullptr;
  if (!err) err = AcquireDrawingReference(in_data, out_data, extra->contextH, &drawing);
  if (!drawing) {
    KeepFirst(err, table.Release());
    LOG_ERROR("Cannot acquire Drawing Reference");
    return err;
  }

  // Unlike DrawEvent, this path never sets evt_out_flags.
  err = DrawStatusOverlay(table.suites(), drawing, err);
  KeepFirst(err, table.Release());
  return err;
}

// ---- end of custom UI drawing ---------------------------------------------------------------
