#pragma once
// GameUtil's HTTP functions (RequestHttpTxt, RequestHttpTexture, HttpPostUpload, HttpPostDownload,
// HttpGet, HttpGetWithHeaders, HttpPost, HttpPostWithBinary, HttpPostWithString, HttpPostWithBytes)
// over QZHttpRequest, and CompressString / DecompressString (Brotli, util/compress).
// DecompressString of a damaged stream or one that would pass 64 MiB logs and returns "".
// HttpModule ("http") provides them and registers the QZHttpRequest type.
#include "lua/module/shell_module.h"

namespace network_http_lua {

void ProvideHttpGameUtil(GameUtilTable& table);

class HttpModule final : public ShellModule {
public:
    std::string_view Name() const override { return "http"; }
    void RegisterTypes() override;
    void ProvideGameUtil(GameUtilTable& table) override { ProvideHttpGameUtil(table); }
};

}  // namespace network_http_lua
