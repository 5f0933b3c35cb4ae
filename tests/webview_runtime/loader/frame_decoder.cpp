#include "frame_decoder.h"

#include <wincodec.h>

#include <sodium.h>

#include <vector>

#include "com_object.h"

namespace kestal::webview_runtime {

namespace {

// The bridge's Base64 (standard, padded, no line breaks); empty on anything else. Decoded with
// libsodium rather than CryptStringToBinary, so that the DLL, like Microsoft's loader, needs no
// crypt32.
std::vector<BYTE> from_base64(const std::string& text) {
  std::vector<BYTE> bytes(text.size() / 4 * 3);
  std::size_t decoded = 0;
  const char* end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &decoded, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return {};
  }
  bytes.resize(decoded);
  return bytes;
}

}  // namespace

std::shared_ptr<Frame> decode_frame(const std::string& base64_png) {
  std::vector<BYTE> png = from_base64(base64_png);
  if (png.empty()) return nullptr;
  const auto size = static_cast<DWORD>(png.size());

  ComRef<IWICImagingFactory> factory;
  if (FAILED(::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(factory.put()))))
    return nullptr;
  ComRef<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.put())) ||
      FAILED(stream->InitializeFromMemory(png.data(), size)))
    return nullptr;
  ComRef<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.put())))
    return nullptr;
  ComRef<IWICBitmapFrameDecode> source;
  if (FAILED(decoder->GetFrame(0, source.put()))) return nullptr;
  ComRef<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.put())) ||
      FAILED(converter->Initialize(source.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr, 0.0,
                                   WICBitmapPaletteTypeCustom)))
    return nullptr;
  UINT width = 0, height = 0;
  if (FAILED(converter->GetSize(&width, &height)) || width == 0 || height == 0) return nullptr;
  auto frame = std::make_shared<Frame>();
  frame->width = static_cast<int>(width);
  frame->height = static_cast<int>(height);
  frame->pixels.resize(static_cast<std::size_t>(width) * height);
  if (FAILED(converter->CopyPixels(nullptr, width * 4, width * height * 4, reinterpret_cast<BYTE*>(frame->pixels.data()))))
    return nullptr;
  return frame;
}

}  // namespace kestal::webview_runtime
