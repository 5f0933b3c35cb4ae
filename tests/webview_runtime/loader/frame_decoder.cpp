#include "frame_decoder.h"

#include <wincodec.h>
#include <wincrypt.h>

#include "com_object.h"

namespace kestal::webview_runtime {

std::shared_ptr<Frame> decode_frame(const std::string& base64_png) {
  DWORD size = 0;
  if (!::CryptStringToBinaryA(base64_png.data(), static_cast<DWORD>(base64_png.size()), CRYPT_STRING_BASE64, nullptr,
                              &size, nullptr, nullptr))
    return nullptr;
  std::vector<BYTE> png(size);
  if (!::CryptStringToBinaryA(base64_png.data(), static_cast<DWORD>(base64_png.size()), CRYPT_STRING_BASE64, png.data(),
                              &size, nullptr, nullptr))
    return nullptr;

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
