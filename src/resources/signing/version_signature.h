#pragma once
// Ed25519 signatures of the resource version file (OpenSSL EVP).
//
// `ecshell pack --sign KEYFILE` writes "version.txt.sig" beside the server's version file: the
// signature over the version file's exact bytes, as 128 lowercase hexadecimal digits and a line
// feed. A client holding the publisher's public key (the setting "update.publicKey") checks it
// before it uses the version file.
//
// Keys: the private key is a PEM file ("openssl genpkey -algorithm ed25519 -out key.pem"); a public
// key is given either as 64 hexadecimal digits (the raw 32-byte key) or as PEM text
// ("-----BEGIN PUBLIC KEY-----", "openssl pkey -in key.pem -pubout"). Private key bytes are wiped
// after use and never appear in an error text.
#include <optional>
#include <string>
#include <string_view>

namespace resources {

// The signature file's name for a version file name ("version.txt" -> "version.txt.sig").
std::string SignatureFileName(std::string_view versionFileName);

// Signs message with the PEM private key; signatureText gets the signature file's text.
bool SignEd25519(std::string_view privateKeyPem, std::string_view message, std::string& signatureText,
                 std::string* error = nullptr);

// The public key of a PEM private key as 64 hexadecimal digits (the form of "update.publicKey").
bool Ed25519PublicKeyHex(std::string_view privateKeyPem, std::string& publicHex, std::string* error = nullptr);

// A new private key as PEM text (tools and tests).
bool GenerateEd25519Key(std::string& privateKeyPem, std::string* error = nullptr);

// Checks signatureText (the signature file's body: 128 hexadecimal digits, white space around
// them allowed) against message with publicKey (hex or PEM). False with *error saying why: a
// malformed key, a malformed signature file, or a signature that does not match.
bool VerifyEd25519(std::string_view publicKey, std::string_view message, std::string_view signatureText,
                   std::string* error = nullptr);

// The setting that holds the publisher's public key; absent or empty: version files are not checked.
inline constexpr const char* kPublicKeySetting = "update.publicKey";

// The update check's decision on a version file it fetched: true when it may be used. With an empty
// publicKey nothing is checked. Otherwise signatureText is the fetched signature file (nullopt when
// the request failed) and must verify; false sets *why to the message to log.
bool AcceptVersionFile(std::string_view publicKey, std::string_view versionText,
                       const std::optional<std::string>& signatureText, std::string* why);

}  // namespace resources
