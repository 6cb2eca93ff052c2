// SPDX-License-Identifier: MIT
// Serial port throughput over a pty, against plain write/read on the same
// descriptor in the same run. The far end is a thread on the pty master:
// a sink for the write benchmarks, an echo for the loopback ones, where
// every byte that comes back is checked.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "hwbridge.h"

namespace {

constexpr size_t CHUNK = 1024;
constexpr size_t LOOPBACK_BYTES = 10 * 1000 * 1000;

uint8_t pattern(size_t i) { return static_cast<uint8_t>(i * 131 + (i >> 8)); }

// A pty whose slave Serial has open, with a thread on the master that either
// swallows or echoes what arrives.
class FarEnd {
 public:
  explicit FarEnd(bool echo) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_ = ptsname(master_);
    Serial.portName = slave_.c_str();
    Serial.begin(230400);
    thread_ = std::thread([this, echo] {
      uint8_t buf[4096];
      for (;;) {
        ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0) return;  // Serial closed its end
        received_ += static_cast<size_t>(n);
        for (ssize_t done = 0; echo && done < n;) {
          ssize_t w = ::write(master_, buf + done, static_cast<size_t>(n - done));
          if (w <= 0) return;
          done += w;
        }
      }
    });
  }
  ~FarEnd() {
    Serial.end();
    thread_.join();
    close(master_);
  }
  size_t received() const { return received_; }

 private:
  int master_ = -1;
  std::string slave_;
  std::thread thread_;
  std::atomic<size_t> received_{0};
};

std::vector<char> chunk_at(size_t offset) {
  std::vector<char> c(CHUNK);
  for (size_t i = 0; i < CHUNK; ++i) c[i] = static_cast<char>(pattern(offset + i));
  return c;
}

void BM_WriteSerial(benchmark::State& state) {
  FarEnd sink(false);
  std::vector<char> data = chunk_at(0);
  for (auto _ : state) benchmark::DoNotOptimize(Serial.write(data.data(), static_cast<int>(CHUNK)));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CHUNK));
}

void BM_WriteRaw(benchmark::State& state) {
  FarEnd sink(false);
  std::vector<char> data = chunk_at(0);
  for (auto _ : state) benchmark::DoNotOptimize(::write(Serial.portFd, data.data(), CHUNK));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * CHUNK));
}

// Sends LOOPBACK_BYTES in chunks and takes each chunk back before the next,
// counting every byte that differs from what was sent or never came.
template <typename Send, typename Receive>
void loopback(benchmark::State& state, Send send, Receive receive) {
  FarEnd echo(true);
  std::vector<char> back(CHUNK);
  size_t wrong = 0;
  for (auto _ : state) {
    for (size_t offset = 0; offset < LOOPBACK_BYTES; offset += CHUNK) {
      state.PauseTiming();
      std::vector<char> out = chunk_at(offset);
      state.ResumeTiming();
      send(out.data(), CHUNK);
      size_t got = 0;
      while (got < CHUNK) {
        size_t n = receive(back.data() + got, CHUNK - got);
        if (n == static_cast<size_t>(-1)) break;
        got += n;
      }
      wrong += CHUNK - got;
      for (size_t i = 0; i < got; ++i) wrong += back[i] != out[i];
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * LOOPBACK_BYTES));
  state.counters["wrong_bytes"] = static_cast<double>(wrong);
  if (wrong != 0) state.SkipWithError("bytes lost or changed in the loopback");
}

void BM_LoopbackSerial(benchmark::State& state) {
  loopback(
      state, [](char* p, size_t n) { Serial.write(p, static_cast<int>(n)); },
      [](char* p, size_t n) -> size_t {
        return Serial.available() > 0 ? static_cast<size_t>(Serial.readBytes(p, static_cast<int>(n))) : 0;
      });
}

void BM_LoopbackRaw(benchmark::State& state) {
  loopback(
      state,
      [](char* p, size_t n) {
        for (size_t done = 0; done < n;) done += static_cast<size_t>(::write(Serial.portFd, p + done, n - done));
      },
      [](char* p, size_t n) -> size_t {
        ssize_t r = ::read(Serial.portFd, p, n);
        return r < 0 ? static_cast<size_t>(-1) : static_cast<size_t>(r);
      });
}

}  // namespace

BENCHMARK(BM_WriteSerial)->UseRealTime();
BENCHMARK(BM_WriteRaw)->UseRealTime();
BENCHMARK(BM_LoopbackSerial)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoopbackRaw)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
