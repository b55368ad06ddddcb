// SPDX-License-Identifier: Apache-2.0
#include "crypto/keys.h"

#include <mbedtls/bignum.h>
#include <mbedtls/ecp.h>
#include <mbedtls/pem.h>
#include <mbedtls/pk.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "core/file_guard.h"
#include "core/hex_digit.h"
#include "core/scope_guard.h"
#include "crypto/nonce.h"
#include "crypto/random_source.h"
#include "platform/wipe.h"

namespace {

constexpr int kRadix16 = 16;
constexpr std::size_t kMaxKeyFileSize = std::size_t{64} * 1024;

// Random bytes for key generation and for the blinding of point
// multiplications, from the same source as the nonce.
int RandomCallback(void* /*state*/, unsigned char* out, std::size_t length) {
  return SystemRandomBytes(std::span(out, length)) == 0 ? 0 : MBEDTLS_ERR_ECP_RANDOM_FAILED;
}

// A P-256 key pair being worked on; Free wipes the private key's limbs.
struct KeyPair {
  mbedtls_ecp_group group;
  mbedtls_mpi d;
  mbedtls_ecp_point q;
};

void Init(KeyPair& pair) {
  mbedtls_ecp_group_init(&pair.group);
  mbedtls_mpi_init(&pair.d);
  mbedtls_ecp_point_init(&pair.q);
}

void Free(KeyPair& pair) {
  mbedtls_ecp_point_free(&pair.q);
  mbedtls_mpi_free(&pair.d);
  mbedtls_ecp_group_free(&pair.group);
}

bool LoadCurve(KeyPair& pair) {
  return mbedtls_ecp_group_load(&pair.group, MBEDTLS_ECP_DP_SECP256R1) == 0;
}

bool InRange(KeyPair& pair) {
  return mbedtls_ecp_check_privkey(&pair.group, &pair.d) == 0;
}

bool OnCurve(KeyPair& pair) {
  return mbedtls_ecp_check_pubkey(&pair.group, &pair.q) == 0;
}

// Q = d * G, with a blinded multiplication.
bool Derive(KeyPair& pair, mbedtls_ecp_point& out) {
  return mbedtls_ecp_mul(&pair.group, &out, &pair.d, &pair.group.G, RandomCallback, nullptr) == 0;
}

bool Matches(KeyPair& pair) {
  mbedtls_ecp_point derived;
  mbedtls_ecp_point_init(&derived);
  const bool same = Derive(pair, derived) && mbedtls_ecp_point_cmp(&derived, &pair.q) == 0;
  mbedtls_ecp_point_free(&derived);
  return same;
}

// A text read strictly: every character a hex digit, no sign, at most 256 bits.
bool ReadWhole(mbedtls_mpi& value, const char* text) {
  return text[0] != '\0' && mbedtls_mpi_read_string(&value, kRadix16, text) == 0 &&
         mbedtls_mpi_cmp_int(&value, 0) >= 0 && mbedtls_mpi_bitlen(&value) <= 8 * kP256NumberSize;
}

bool StorePublicKey(const mbedtls_ecp_point& q, PublicKeyBytes& publicKey) {
  return mbedtls_mpi_write_binary(&q.X, publicKey.data(), kP256NumberSize) == 0 &&
         mbedtls_mpi_write_binary(&q.Y, publicKey.data() + kP256NumberSize, kP256NumberSize) == 0;
}

// Reads the public key texts strictly into `pair.q`, printing what is wrong.
bool ReadPublicTexts(KeyPair& pair, const char* x, const char* y) {
  if (!ReadWhole(pair.q.X, x) || !ReadWhole(pair.q.Y, y) || mbedtls_mpi_lset(&pair.q.Z, 1) != 0) {
    std::printf("PUBLIC_KEY_1 and PUBLIC_KEY_2 must each be a hex number of at most 64 digits!\n");
    return false;
  }
  if (!OnCurve(pair)) {
    std::printf("PUBLIC_KEY_1 and PUBLIC_KEY_2 are not a point on P-256!\n");
    return false;
  }
  return true;
}

bool ReadPrivateText(KeyPair& pair, const char* privateKey) {
  if (!ReadWhole(pair.d, privateKey) || !InRange(pair)) {
    std::printf("PRIVATE_KEY must be a hex number from 1 to n - 1 (n the order of P-256)!\n");
    return false;
  }
  return true;
}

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

// The same for a PEM file: its first block decoded.
const char* ForeignAlgorithmInPem(const unsigned char* text) {
  static constexpr std::array<std::array<const char*, 2>, 2> kBlocks = {{
      {"-----BEGIN PRIVATE KEY-----", "-----END PRIVATE KEY-----"},
      {"-----BEGIN PUBLIC KEY-----", "-----END PUBLIC KEY-----"},
  }};
  for (const auto& [header, footer] : kBlocks) {
    mbedtls_pem_context pem;
    mbedtls_pem_init(&pem);
    std::size_t used = 0;
    const char* found = nullptr;
    if (mbedtls_pem_read_buffer(&pem, header, footer, text, nullptr, 0, &used) == 0) {
      found = ForeignAlgorithm(std::span(pem.buf, pem.buflen));
    }
    mbedtls_pem_free(&pem);  // wipes the decoded bytes
    if (found != nullptr) {
      return found;
    }
  }
  return nullptr;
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

void PrintKeyLine(const char* key, std::span<const std::uint8_t> number) {
  std::array<char, 2 * kP256NumberSize + 1> text{};
  FormatHex(number, text, kUpperHexDigits);
  std::printf("%s = %s\n", key, text.data());
  WipeSecret(text);
}

}  // namespace

void PrintKeyLines(const PrivateKeyBytes* privateKey, const PublicKeyBytes& publicKey) {
  if (privateKey != nullptr) {
    PrintKeyLine("PRIVATE_KEY", *privateKey);
  }
  PrintKeyLine("PUBLIC_KEY_1", std::span(publicKey).first(kP256NumberSize));
  PrintKeyLine("PUBLIC_KEY_2", std::span(publicKey).last(kP256NumberSize));
}

KeyNumber ReadKeyNumber(const char* text) {
  KeyNumber number{false, false, {}};
  mbedtls_mpi value;
  mbedtls_mpi_init(&value);
  number.whole = mbedtls_mpi_read_string(&value, kRadix16, text) == 0;
  number.negative = mbedtls_mpi_cmp_int(&value, 0) < 0;
  std::size_t written = 0;
  if (mbedtls_mpi_cmp_int(&value, 0) != 0) {
    static_cast<void>(
        mbedtls_mpi_write_string(&value, kRadix16, number.hex.data(), number.hex.size(), &written));
  }
  mbedtls_mpi_free(&value);
  return number;
}

bool PrivateKeyInRange(const char* privateKey) {
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  static_cast<void>(mbedtls_mpi_read_string(&pair.d, kRadix16, privateKey));
  return LoadCurve(pair) && InRange(pair);
}

bool PublicKeyOnCurve(const char* x, const char* y) {
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  static_cast<void>(mbedtls_ecp_point_read_string(&pair.q, kRadix16, x, y));
  return LoadCurve(pair) && OnCurve(pair);
}

bool KeyPairMatches(const char* privateKey, const char* x, const char* y) {
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  static_cast<void>(mbedtls_mpi_read_string(&pair.d, kRadix16, privateKey));
  static_cast<void>(mbedtls_ecp_point_read_string(&pair.q, kRadix16, x, y));
  return LoadCurve(pair) && InRange(pair) && OnCurve(pair) && Matches(pair);
}

bool FixedNonceUsable(const char* randomK) {
  std::array<std::uint8_t, kP256NumberSize> nonce{};
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] {
    Free(pair);
    WipeSecret(nonce);
  });
  // The bytes the nonce source hands out first, read as the library reads k.
  return HexToBytes(randomK, nonce) == nonce.size() && LoadCurve(pair) &&
         mbedtls_mpi_read_binary(&pair.d, nonce.data(), nonce.size()) == 0 && InRange(pair);
}

int PublicKeyFromPublicTexts(const char* x, const char* y, PublicKeyBytes& publicKey) {
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  if (x[0] == '\0' && y[0] == '\0') {
    std::printf("The information file gives no PUBLIC_KEY_1 and PUBLIC_KEY_2!\n");
    return -1;
  }
  return LoadCurve(pair) && ReadPublicTexts(pair, x, y) && StorePublicKey(pair.q, publicKey) ? 0 : -1;
}

int PublicKeyFromTexts(const char* privateKey, const char* x, const char* y, PublicKeyBytes& publicKey) {
  if (x[0] != '\0' || y[0] != '\0') {
    if (PublicKeyFromPublicTexts(x, y, publicKey) != 0) {
      return -1;
    }
    if (privateKey[0] != '\0' && !KeyPairMatches(privateKey, x, y)) {
      std::printf("PUBLIC_KEY_1 and PUBLIC_KEY_2 are not the public key of PRIVATE_KEY!\n");
      return -1;
    }
    return 0;
  }
  if (privateKey[0] == '\0') {
    std::printf(
        "The information file gives no key: neither PUBLIC_KEY_1 and PUBLIC_KEY_2 nor PRIVATE_KEY!\n");
    return -1;
  }
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  return LoadCurve(pair) && ReadPrivateText(pair, privateKey) && Derive(pair, pair.q) &&
                 StorePublicKey(pair.q, publicKey)
             ? 0
             : -1;
}

int GenerateKeyPair(PrivateKeyBytes& privateKey, PublicKeyBytes& publicKey) {
  KeyPair pair;
  Init(pair);
  const ScopeGuard free([&] { Free(pair); });
  const bool made = LoadCurve(pair) &&
                    mbedtls_ecp_gen_keypair(&pair.group, &pair.d, &pair.q, RandomCallback, nullptr) == 0 &&
                    mbedtls_mpi_write_binary(&pair.d, privateKey.data(), privateKey.size()) == 0 &&
                    StorePublicKey(pair.q, publicKey);
  if (!made) {
    WipeSecret(privateKey);
    std::printf("Key generation failed!\n");
    return -1;
  }
  return 0;
}

int ReadKeyFile(const char* path, PrivateKeyBytes& privateKey, PublicKeyBytes& publicKey, bool& hasPrivate) {
  std::array<std::uint8_t, kMaxKeyFileSize + 2> buffer{};
  const ScopeGuard wipe([&] { WipeSecret(buffer); });
  const long read = ReadKeyFileBytes(path, buffer);
  if (read < 0) {
    return -1;
  }
  // The PEM parser wants the terminating NUL counted; DER must end where it ends.
  const auto length = static_cast<std::size_t>(read);
  const std::string_view text(reinterpret_cast<const char*>(buffer.data()), length);
  const bool pem = text.find("-----BEGIN") != std::string_view::npos;
  const std::size_t parseLength = pem ? length + 1 : length;

  mbedtls_pk_context pk;
  mbedtls_pk_init(&pk);
  const ScopeGuard free([&] { mbedtls_pk_free(&pk); });
  int result = mbedtls_pk_parse_key(&pk, buffer.data(), parseLength, nullptr, 0);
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
    const int publicResult = mbedtls_pk_parse_public_key(&pk, buffer.data(), parseLength);
    if (publicResult != 0) {
      const char* foreign = nullptr;
      if (result == MBEDTLS_ERR_PK_UNKNOWN_PK_ALG || publicResult == MBEDTLS_ERR_PK_UNKNOWN_PK_ALG) {
        foreign =
            pem ? ForeignAlgorithmInPem(buffer.data()) : ForeignAlgorithm(std::span(buffer).first(length));
      }
      if (foreign != nullptr) {
        std::printf("Key file <%s> holds %s: only EC P-256 keys can sign secure boot images!\n", path,
                    foreign);
      } else if (result == MBEDTLS_ERR_PK_UNKNOWN_PK_ALG || publicResult == MBEDTLS_ERR_PK_UNKNOWN_PK_ALG) {
        std::printf("Key file <%s> holds a key of an algorithm other than EC: only EC P-256 keys can sign!\n",
                    path);
      } else if (result == MBEDTLS_ERR_PK_UNKNOWN_NAMED_CURVE ||
                 publicResult == MBEDTLS_ERR_PK_UNKNOWN_NAMED_CURVE) {
        std::printf("Key file <%s> holds an EC key on an unknown curve: only P-256 keys can sign!\n", path);
      } else {
        std::printf("Key file <%s> is not a key in PEM or DER form!\n", path);
      }
      return -1;
    }
  }
  const mbedtls_pk_type_t type = mbedtls_pk_get_type(&pk);
  if (type == MBEDTLS_PK_RSA || type == MBEDTLS_PK_RSA_ALT || type == MBEDTLS_PK_RSASSA_PSS) {
    std::printf("Key file <%s> holds an RSA key: only EC P-256 keys can sign secure boot images!\n", path);
    return -1;
  }
  if (type != MBEDTLS_PK_ECKEY && type != MBEDTLS_PK_ECKEY_DH && type != MBEDTLS_PK_ECDSA) {
    std::printf("Key file <%s> holds a key of an algorithm other than EC: only EC P-256 keys can sign!\n",
                path);
    return -1;
  }
  const mbedtls_ecp_keypair* pair = mbedtls_pk_ec(pk);
  if (pair->grp.id != MBEDTLS_ECP_DP_SECP256R1) {
    const mbedtls_ecp_curve_info* curve = mbedtls_ecp_curve_info_from_grp_id(pair->grp.id);
    std::printf("Key file <%s> holds an EC key on %s, not P-256 (secp256r1, prime256v1)!\n", path,
                curve != nullptr ? curve->name : "another curve");
    return -1;
  }
  // The public key a private key file carries must be its own.
  if (hasPrivate && mbedtls_ecp_check_pub_priv(pair, pair) != 0) {
    std::printf("Key file <%s> holds a public key that does not belong to its private key!\n", path);
    return -1;
  }
  if (!StorePublicKey(pair->Q, publicKey) ||
      (hasPrivate && mbedtls_mpi_write_binary(&pair->d, privateKey.data(), privateKey.size()) != 0)) {
    WipeSecret(privateKey);
    std::printf("Key file <%s> could not be converted!\n", path);
    return -1;
  }
  return 0;
}

int PublicKeyPem(const PublicKeyBytes& publicKey, std::span<char> pem) {
  mbedtls_pk_context pk;
  mbedtls_pk_init(&pk);
  const ScopeGuard free([&] { mbedtls_pk_free(&pk); });
  if (mbedtls_pk_setup(&pk, mbedtls_pk_info_from_type(MBEDTLS_PK_ECKEY)) != 0) {
    return -1;
  }
  mbedtls_ecp_keypair* pair = mbedtls_pk_ec(pk);
  if (mbedtls_ecp_group_load(&pair->grp, MBEDTLS_ECP_DP_SECP256R1) != 0 ||
      mbedtls_mpi_read_binary(&pair->Q.X, publicKey.data(), kP256NumberSize) != 0 ||
      mbedtls_mpi_read_binary(&pair->Q.Y, publicKey.data() + kP256NumberSize, kP256NumberSize) != 0 ||
      mbedtls_mpi_lset(&pair->Q.Z, 1) != 0 || mbedtls_ecp_check_pubkey(&pair->grp, &pair->Q) != 0 ||
      mbedtls_pk_write_pubkey_pem(&pk, reinterpret_cast<unsigned char*>(pem.data()), pem.size()) != 0) {
    return -1;
  }
  return static_cast<int>(std::strlen(pem.data()));
}
