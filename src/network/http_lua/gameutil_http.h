#pragma once
// GameUtil's HTTP functions (RequestHttpTxt, RequestHttpTexture, HttpPostUpload, HttpPostDownload,
// HttpGet, HttpGetWithHeaders, HttpPost, HttpPostWithBinary, HttpPostWithString, HttpPostWithBytes)
// over QZHttpRequest, and CompressString / DecompressString (Brotli, util/compress).
// DecompressString of a damaged stream or one that would pass 64 MiB logs and returns "".
namespace network_http_lua {

// Provides the functions to GameUtil; call before GameUtil is registered.
void ProvideHttpGameUtil();

}  // namespace network_http_lua
