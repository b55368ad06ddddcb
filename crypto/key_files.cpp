// SPDX-License-Identifier: Apache-2.0
#include "crypto/key_files.h"

#include <mbedtls/ecp.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/file_guard.h"
#include "core/scope_guard.h"
#include "crypto/library_series.h"
#include "crypto/p256.h"
#include "platform/wipe.h"

namespace {

constexpr std::size_t kMaxKeyFileSize = std::size_t{64} * 1024;

// The algorithm of a key that mbed TLS cannot take, found by its object
// identifier in the DER bytes: the curves of the Edwards and Montgomery
// families, which openssl writes as PKCS#8 and SubjectPublicKeyInfo.
const char* ForeignAlgorithm(std::span<const std::uint8_t> der) {
  static constexpr std::array<std::uint8_t, 4> kPrefix = {0x06, 0x03, 0x2B, 0x65};
  for (auto at = std::search(der.begin(), der.end(), kPrefix.begin(), kPrefix.end());
       at != der.end() && der.end() - at > 4;
       at = std::search(at + 1, der.end(), kPrefix.begin(), kPrefix.end())) {
    switch (at[4]) {
      case 0x6E:
        return "an X25519 key";
      case 0x6F:
        return "an X448 key";
      case 0x70:
        return "an Ed25519 key";
      case 0x71:
        return "an Ed448 key";
      default:
        break;
    }
  }
  return nullptr;
}

// Runs `check` on the DER of a key file: the bytes themselves, or a PEM
// file's first private or public key block decoded (wiped afterwards).
template <typename Check>
const char* CheckDer(bool pem, std::span<const std::uint8_t> bytes, Check check) {
  if (!pem) {
    return check(bytes);
  }
  static constexpr std::array<std::array<const char*, 2>, 3> kBlocks = {{
      {"-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----"},
      {"-----BEGIN EC PRIVATE KEY-----", "-----END EC PRIVATE KEY-----"},
      {"-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"},
  }};
  for (const auto& [header, footer] : kBlocks) {
    mbedtls_pem_context decoded;
    mbedtls_pem_init(&decoded);
    const ScopeGuard freePem([&] { mbedtls_pem_free(&decoded); });  // wipes the decoded bytes
    std::size_t used = 0;
    if (mbedtls_pem_read_buffer(&decoded, header, footer, bytes.data(), nullptr, 0, &used) == 0) {
      if (const char* found = check(PemBytes(decoded)); found != nullptr) {
        return found;
      }
    }
  }
  return nullptr;
}

bool Contains(std::span<const std::uint8_t> der, std::span<const std::uint8_t> pattern) {
  return std::search(der.begin(), der.end(), pattern.begin(), pattern.end()) != der.end();
}

// A public key as a compressed point (a 33-byte BIT STRING of 02 or 03 ‖ X):
// 2.28 cannot read it and 3.6 can, so both refuse it alike.
const char* CompressedPoint(std::span<const std::uint8_t> der) {
  static constexpr std::array<std::uint8_t, 4> kEven = {0x03, 0x22, 0x00, 0x02};
  static constexpr std::array<std::uint8_t, 4> kOdd = {0x03, 0x22, 0x00, 0x03};
  return Contains(der, kEven) || Contains(der, kOdd) ? "a compressed public key" : nullptr;
}

// The curve given by explicit parameters (a prime field, OID 1.2.840.10045.1.1)
// instead of by name.
const char* ExplicitParameters(std::span<const std::uint8_t> der) {
  static constexpr std::array<std::uint8_t, 9> kPrimeField = {0x06, 0x07, 0x2A, 0x86, 0x48,
                                                              0xCE, 0x3D, 0x01, 0x01};
  return Contains(der, kPrimeField) ? "explicit curve parameters" : nullptr;
}

// Whether the key file holds a private key: its PEM label, or the start of a
// SEC1 (version 1, then the key) or PKCS#8 (version 0, then the algorithm) key.
bool HoldsPrivateKey(bool pem, std::span<const std::uint8_t> bytes) {
  if (pem) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return text.find("PRIVATE KEY-----") != std::string_view::npos;
  }
  static constexpr std::array<std::uint8_t, 4> kSec1 = {0x02, 0x01, 0x01, 0x04};
  static constexpr std::array<std::uint8_t, 4> kPkcs8 = {0x02, 0x01, 0x00, 0x30};
  return Contains(bytes.first(std::min<std::size_t>(bytes.size(), 8)), kSec1) ||
         Contains(bytes.first(std::min<std::size_t>(bytes.size(), 8)), kPkcs8);
}

// Says how openssl converts a key file from a form that is refused.
void ExplainConversion(const char* path, const char* form, bool privateKey, bool pem) {
  const char* conversion = form == std::string_view("a compressed public key") ? "-conv_form uncompressed"
                                                                               : "-param_enc named_curve";
  std::printf(
      "Key file <%s> holds %s: convert it first, for example with\n  openssl ec %s%s-in %s %s%s -out %s\n",
      path, form, pem ? "" : "-inform DER ", privateKey ? "" : "-pubin ", path, privateKey ? "" : "-pubout ",
      conversion, privateKey ? "converted-key.pem" : "public.pem");
}

// Reads at most 64 KiB of a key file, NUL-terminated for the PEM parser.
// Returns the content's length, or -1 after printing why.
long ReadKeyFileBytes(const char* path, std::span<std::uint8_t> buffer) {
  const FileGuard file(std::fopen(path, "rb"));
  if (!file) {
    std::printf("Failed to open key file <%s>!\n", path);
    return -1;
  }
  const std::size_t got = std::fread(buffer.data(), 1, buffer.size() - 1, file.get());
  if (std::ferror(file.get()) != 0 || std::feof(file.get()) == 0) {
    std::printf("Failed to read key file <%s> (at most %zu bytes)!\n", path, buffer.size() - 2);
    return -1;
  }
  buffer[got] = 0;
  return static_cast<long>(got);
}

// Says why a file that is no key of either kind was refused.
void ExplainUnreadableKey(const char* path, int privateResult, int publicResult, bool pem,
                          std::span<const std::uint8_t> bytes) {
  const auto either = [&](int code) { return privateResult == code || publicResult == code; };
  const char* foreign = nullptr;
  if (either(MBEDTLS_ERR_PK_UNKNOWN_PK_ALG)) {
    foreign = CheckDer(pem, bytes, ForeignAlgorithm);
  }
  const char* form = CheckDer(pem, bytes, ExplicitParameters);
  form = form != nullptr ? form : CheckDer(pem, bytes, CompressedPoint);
  if (form != nullptr) {
    ExplainConversion(path, form, HoldsPrivateKey(pem, bytes), pem);
  } else if (foreign != nullptr) {
    std::printf("Key file <%s> holds %s: only EC P-256 keys can sign secure boot images!\n", path, foreign);
  } else if (either(MBEDTLS_ERR_PK_UNKNOWN_PK_ALG)) {
    std::printf("Key file <%s> holds a key of an algorithm other than EC: only EC P-256 keys can sign!\n",
                path);
  } else if (either(MBEDTLS_ERR_PK_UNKNOWN_NAMED_CURVE)) {
    std::printf("Key file <%s> holds an EC key on an unknown curve: only P-256 keys can sign!\n", path);
  } else {
    std::printf("Key file <%s> is not a key in PEM or DER form!\n", path);
  }
}

// Whether the parsed key is an EC key on P-256, saying why not.
bool IsP256Key(const char* path, const mbedtls_pk_context& pk) {
  const mbedtls_pk_type_t type = mbedtls_pk_get_type(&pk);
  if (type == MBEDTLS_PK_RSA || type == MBEDTLS_PK_RSA_ALT || type == MBEDTLS_PK_RSASSA_PSS) {
    std::printf("Key file <%s> holds an RSA key: only EC P-256 keys can sign secure boot images!\n", path);
    return false;
  }
  if (type != MBEDTLS_PK_ECKEY && type != MBEDTLS_PK_ECKEY_DH && type != MBEDTLS_PK_ECDSA) {
    std::printf("Key file <%s> holds a key of an algorithm other than EC: only EC P-256 keys can sign!\n",
                path);
    return false;
  }
  const mbedtls_ecp_group_id curve = KeyPairCurve(*mbedtls_pk_ec(pk));
  if (curve != MBEDTLS_ECP_DP_SECP256R1) {
    const mbedtls_ecp_curve_info* info = mbedtls_ecp_curve_info_from_grp_id(curve);
    std::printf("Key file <%s> holds an EC key on %s, not P-256 (secp256r1, prime256v1)!\n", path,
                info != nullptr ? info->name : "another curve");
    return false;
  }
  return true;
}

// The key's bytes, once the public key a private key file carries is known
// to be its own.
int TakeP256Key(const char* path, const mbedtls_ecp_keypair& pair, bool hasPrivate,
                PrivateKeyBytes& privateKey, PublicKeyBytes& publicKey) {
  if (hasPrivate && CheckKeyFilePair(pair, KeyAndBlindingRandom) != 0) {
    std::printf("Key file <%s> holds a public key that does not belong to its private key!\n", path);
    return -1;
  }
  P256 ec;
  const bool ready = InitP256(ec);
  const ScopeGuard freeEc([&] { FreeP256(ec); });
  if (!ready || CopyKeyPairParts(pair, hasPrivate ? &ec.d : nullptr, ec.q) != 0 ||
      !PointToBytes(ec, ec.q, publicKey) ||
      (hasPrivate && mbedtls_mpi_write_binary(&ec.d, privateKey.data(), privateKey.size()) != 0)) {
    WipeSecret(privateKey);
    std::printf("Key file <%s> could not be converted!\n", path);
    return -1;
  }
  return 0;
}

}  // namespace

int ReadKeyFile(const char* path, PrivateKeyBytes& privateKey, PublicKeyBytes& publicKey, bool& hasPrivate) {
  std::array<std::uint8_t, kMaxKeyFileSize + 2> buffer{};
  mbedtls_pk_context pk;
  mbedtls_pk_init(&pk);
  const ScopeGuard freeAll([&] {
    mbedtls_pk_free(&pk);
    WipeSecret(buffer);
  });
  const long read = ReadKeyFileBytes(path, buffer);
  if (read < 0) {
    return -1;
  }
  // The PEM parser wants the terminating NUL counted; DER must end where it ends.
  const auto length = static_cast<std::size_t>(read);
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), length);
  const bool pem = text.find("-----BEGIN") != std::string_view::npos;
  const auto parsed = std::span(buffer).first(pem ? length + 1 : length);

  const int result = ParseKeyFileWithRandom(pk, parsed, KeyAndBlindingRandom);
  hasPrivate = result == 0;
  if (result == MBEDTLS_ERR_PK_PASSWORD_REQUIRED || result == MBEDTLS_ERR_PK_PASSWORD_MISMATCH) {
    std::printf(
        "Key file <%s> is encrypted: decrypt it first, for example with\n"
        "  openssl pkey -in %s -out plain-key.pem\n"
        "and keep the plain file as private as the key.\n",
        path, path);
    return -1;
  }
  if (result != 0) {
    mbedtls_pk_free(&pk);
    mbedtls_pk_init(&pk);
    const int publicResult = mbedtls_pk_parse_public_key(&pk, parsed.data(), parsed.size());
    if (publicResult != 0) {
      ExplainUnreadableKey(path, result, publicResult, pem, std::span(buffer).first(length));
      return -1;
    }
  }
  // 3.6 reads a compressed public key where 2.28 cannot: refused alike.
  if (const char* form =
          hasPrivate ? nullptr : CheckDer(pem, std::span(buffer).first(length), CompressedPoint);
      form != nullptr) {
    ExplainConversion(path, form, false, pem);
    return -1;
  }
  if (!IsP256Key(path, pk)) {
    return -1;
  }
  return TakeP256Key(path, *mbedtls_pk_ec(pk), hasPrivate, privateKey, publicKey);
}

int PublicKeyPem(const PublicKeyBytes& publicKey, std::span<char> pem) {
  P256 ec;
  const bool ready = InitP256(ec);
  mbedtls_pk_context pk;
  mbedtls_pk_init(&pk);
  const ScopeGuard freeAll([&] {
    mbedtls_pk_free(&pk);
    FreeP256(ec);
  });
  if (!ready || !PointFromBytes(ec, ec.q, publicKey) || mbedtls_ecp_check_pubkey(&ec.group, &ec.q) != 0 ||
      mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0 ||
      SetP256PublicKey(*mbedtls_pk_ec(pk), ec.q) != 0 ||
      mbedtls_pk_write_pubkey_pem(&pk, reinterpret_cast<unsigned char*>(pem.data()), pem.size()) != 0) {
    return -1;
  }
  return static_cast<int>(std::strlen(pem.data()));
}
