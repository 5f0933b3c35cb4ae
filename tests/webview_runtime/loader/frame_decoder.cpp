#include "frame_decoder.h"

#include <wincodec.h>

#include <cstdint>
#include <vector>

#include "com_object.h"

namespace kestal::webview_runtime {

namespace {

// Standard Base64 as the bridge writes it (padding, no line breaks); empty on anything else. Done
// here rather than by CryptStringToBinary so that the DLL, like Microsoft's loader, needs no
// crypt32.
std::vector<BYTE> from_base64(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<BYTE> bytes;
  if (text.size() % 4 != 0) return bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t k = 0; k < text.size(); k += 4) {
    const bool last = k + 4 == text.size();
    const int pad = last ? (text[k + 3] == '=') + (text[k + 2] == '=') : 0;
    if (pad == 1 && text[k + 2] == '=') return {};
    std::uint32_t group = 0;
    for (int i = 0; i < 4; ++i) {
      const int v = i >= 4 - pad ? 0 : value(text[k + i]);
      if (v < 0) return {};
      group = group << 6 | static_cast<std::uint32_t>(v);
    }
    bytes.push_back(static_cast<BYTE>(group >> 16));
    if (pad < 2) bytes.push_back(static_cast<BYTE>(group >> 8));
    if (pad < 1) bytes.push_back(static_cast<BYTE>(group));
  }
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
