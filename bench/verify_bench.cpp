#include <benchmark/benchmark.h>
#include <sodium.h>

#include <string>

#include "core/update/fixtures/release_fixtures.h"
#include "update/canonical_base64.h"
#include "update/release_verification.h"
#include "update/signature_file.h"
#include "update/sodium_ready.h"
#include "update/update_key.h"

namespace {

namespace fixtures = kestal::test::release_fixtures;

const kestal::UpdateConstants constants{"https://download.kestal.example", "0.1.45",
                                        std::string(fixtures::update_key_txt), "kestal-sums-v1 ", "kestal.example"};

// The whole chain on a real release: key check, signature, both version tests, sums lookups.
void verify_release(benchmark::State& state) {
  const std::string sums(fixtures::sums_full_txt), signature(fixtures::full_0_1_46_sig);
  const std::optional<std::string> version_file{std::string(fixtures::version_windows_txt)};
  for (auto _ : state) {
    auto result = kestal::verify_release(constants, sums, signature, version_file);
    if (!std::holds_alternative<kestal::VerifiedRelease>(result)) state.SkipWithError("the fixture did not verify");
    benchmark::DoNotOptimize(result);
  }
}
BENCHMARK(verify_release);

// The Ed25519 check alone, over a sums file of the given size. A refused signature costs the
// same as an accepted one, so the larger sizes need no signer.
void ed25519_verify(benchmark::State& state) {
  const auto key = kestal::parse_update_key(fixtures::update_key_txt);
  const auto file = kestal::parse_signature_file(fixtures::full_0_1_46_sig);
  std::string sums(fixtures::sums_full_txt);
  sums.resize(static_cast<std::size_t>(state.range(0)), '\n');
  const std::string message = kestal::signed_message(constants.sums_tag, file->version_field, sums);
  for (auto _ : state) {
    benchmark::DoNotOptimize(crypto_sign_verify_detached(
        file->signature.data(), reinterpret_cast<const unsigned char*>(message.data()), message.size(), key->data()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(message.size()));
}
BENCHMARK(ed25519_verify)->Arg(static_cast<std::int64_t>(fixtures::sums_full_txt.size()))->Arg(4096)->Arg(65'536);

}  // namespace

int main(int argc, char** argv) {
  if (!kestal::sodium_ready()) return 1;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
