// kvbench_ingest: texts per second from the pipe write to the alert queue.
//
// Two servers in this one process, each on a pipe name of its own:
//   product  the tray program's listener (CMessageListener with its pipe
//            server and DispatchServiceMessage), texts taken off the alert
//            queue with PopAlert, the consumer woken by the queue's push
//            handler as the program's alert display thread is
//   plain    CMinPipeServer (minpipe.h), the same transport written plainly:
//            the ceiling
// Writers are threads of this process. Each text is one connection, as the
// backup service writes: open, one write, flush (the reader has taken it),
// close. The clock runs from the release of the writers to the moment the
// consumer has popped the last text; every text must arrive once, whole.
//
//   kvbench_ingest [--texts=N] [--rounds=R]
// Prints one line per server and writer count:
//   ingest <product|plain> <writers> <texts> <median texts/s> <min> <max>
// and, for each server, the time from one write on an open connection to the
// consumer holding the text (the transport's share of the alert latency):
//   queue-latency <product|plain> <samples> <median ms> <p99 ms> <min ms> <max ms>
// Exit code 1 when a text went missing, arrived twice or arrived cut.
#include "BenchClock.h"
#include "minpipe.h"
#include "notify/AlertQueueStore.h"
#include "notify/MessageListener.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

HANDLE g_productPushed = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);  // lives as long as the process

void WakeProductConsumer() { ::SetEvent(g_productPushed); }

std::string PipeName(const char* tag)
{
    return "\\\\.\\pipe\\kvbench_" + std::string(tag) + "_" + std::to_string(::GetCurrentProcessId());
}

// One text, as the service writes it: a connection of its own.
bool WriteOneText(const std::string& pipeName, const std::string& text)
{
    const double deadline = bench::Now() + 30;
    UniqueFile pipe;
    for (;;) {
        pipe = UniqueFile(::CreateFileA(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        if (pipe) break;
        const DWORD error = ::GetLastError();
        if (bench::Now() > deadline) return false;
        // Busy: every instance taken; not found: the server between two instances.
        if (error == ERROR_PIPE_BUSY) ::WaitNamedPipeA(pipeName.c_str(), 100);
        else ::Sleep(0);
    }
    DWORD written = 0;
    if (!::WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size())
        return false;
    ::FlushFileBuffers(pipe.get());
    return true;
}

struct RoundResult {
    bool ok = false;
    double seconds = 0;
};

// pop: takes one text off the server's queue, false when none waits.
RoundResult RunRound(const std::string& pipeName, int writers, int texts, HANDLE pushed,
                     const std::function<bool(std::string&)>& pop, int round)
{
    const int perWriter = texts / writers;
    const int total = perWriter * writers;
    std::atomic<int> failed{0};
    UniqueHandle go(::CreateEventA(nullptr, TRUE, FALSE, nullptr));
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w) {
        threads.emplace_back([&, w] {
            ::WaitForSingleObject(go.get(), INFINITE);
            for (int i = 0; i < perWriter; ++i) {
                // Not an Outlook code: every text is an alert.
                const std::string text = "INFO:bench r" + std::to_string(round) + " w" + std::to_string(w) + " n" +
                                         std::to_string(i) + " backup set checked";
                if (!WriteOneText(pipeName, text)) ++failed;
            }
        });
    }
    std::unordered_set<std::string> seen;
    seen.reserve(total * 2);
    bool intact = true;
    const double start = bench::Now();
    ::SetEvent(go.get());
    double end = start;
    const std::string prefix = "INFO:bench r" + std::to_string(round) + " ";
    while (static_cast<int>(seen.size()) < total && bench::Now() - start < 120) {
        std::string text;
        bool any = false;
        while (pop(text)) {
            any = true;
            end = bench::Now();
            if (text.rfind(prefix, 0) != 0 || text.size() < 20 || !seen.insert(text).second) intact = false;
        }
        if (!any) ::WaitForSingleObject(pushed, 100);
    }
    for (std::thread& t : threads) t.join();
    RoundResult result;
    result.ok = intact && failed == 0 && static_cast<int>(seen.size()) == total;
    result.seconds = end - start;
    if (!result.ok)
        std::fprintf(stderr, "kvbench_ingest: %s, %d writers: %zu of %d texts, %d writes failed%s\n", pipeName.c_str(),
                     writers, seen.size(), total, failed.load(), intact ? "" : ", some cut or repeated");
    return result;
}

// The floor under the tray program's alert latency: one text written on an
// open connection until the consumer has it. Milliseconds, one per sample.
std::vector<double> WriteToQueueLatency(const std::string& pipeName, HANDLE pushed,
                                        const std::function<bool(std::string&)>& pop, int samples)
{
    std::vector<double> ms;
    for (int i = 0; i < samples; ++i) {
        UniqueFile pipe;
        for (int tries = 0; !pipe && tries < 1000; ++tries) {
            pipe = UniqueFile(::CreateFileA(pipeName.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
            if (!pipe) ::WaitNamedPipeA(pipeName.c_str(), 100);
        }
        if (!pipe) break;
        const std::string text = "INFO:bench latency " + std::to_string(i) + " backup set checked";
        std::string got;
        const double start = bench::Now();
        DWORD written = 0;
        if (!::WriteFile(pipe.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr)) break;
        while (!pop(got)) {
            if (bench::Now() - start > 10) return {};
            ::WaitForSingleObject(pushed, 100);
        }
        ms.push_back((bench::Now() - start) * 1000.0);
        if (got != text) return {};
        pipe.reset();
        ::Sleep(20);
    }
    return ms;
}

bool WaitForServer(const std::string& pipeName)
{
    const double deadline = bench::Now() + 10;
    while (bench::Now() < deadline) {
        if (::WaitNamedPipeA(pipeName.c_str(), 100)) return true;
        ::Sleep(10);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    int texts = 4000;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--texts=", 8) == 0) texts = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0) rounds = std::atoi(argv[i] + 9);
    }
    if (texts < 16 || rounds < 1) {
        std::fprintf(stderr, "usage: kvbench_ingest [--texts=N (16 or more)] [--rounds=R]\n");
        return 3;
    }

    // The tray program's listener, as the frame's constructor makes it, with the
    // alert display thread's wake-up as the queue's push handler.
    const std::string productPipe = PipeName("product");
    auto* listener = new CMessageListener(productPipe);  // never deleted: its threads run until the end
    listener->Init();
    {
        CSectionGuard guard(&AlertLock());
        AlertQueueStore().SetPushHandler(&WakeProductConsumer);
    }
    listener->Start();

    const std::string plainPipe = PipeName("plain");
    auto* plain = new CMinPipeServer(plainPipe);  // likewise
    if (!plain->Start() || !WaitForServer(productPipe) || !WaitForServer(plainPipe)) {
        std::fprintf(stderr, "kvbench_ingest: the pipe servers did not come up\n");
        return 2;
    }

    const auto productPop = [&](std::string& text) { return !(text = listener->PopAlert()).empty(); };
    const auto plainPop = [&](std::string& text) { return plain->Pop(text); };

    // A short warm-up of each: first thread creations, first configuration load.
    RunRound(productPipe, 4, 64, g_productPushed, productPop, 0);
    RunRound(plainPipe, 4, 64, plain->PushEvent(), plainPop, 0);

    bool allOk = true;
    int round = 1;
    for (int writers : {1, 4, 16}) {
        std::vector<double> productRates, plainRates;
        for (int r = 0; r < rounds; ++r) {
            // Interleaved, so that a slow moment of the machine falls on both.
            RoundResult p = RunRound(productPipe, writers, texts, g_productPushed, productPop, round++);
            RoundResult q = RunRound(plainPipe, writers, texts, plain->PushEvent(), plainPop, round++);
            allOk = allOk && p.ok && q.ok;
            const int total = texts / writers * writers;
            if (p.ok && p.seconds > 0) productRates.push_back(total / p.seconds);
            if (q.ok && q.seconds > 0) plainRates.push_back(total / q.seconds);
        }
        const auto print = [&](const char* name, const std::vector<double>& rates) {
            if (rates.empty()) return;
            std::printf("ingest %s %d %d %.0f %.0f %.0f\n", name, writers, texts / writers * writers,
                        bench::Quantile(rates, 0.5), bench::Quantile(rates, 0), bench::Quantile(rates, 1));
        };
        print("product", productRates);
        print("plain", plainRates);
        std::fflush(stdout);
    }
    for (int k = 0; k < 2; ++k) {
        const bool product = k == 0;
        const std::vector<double> ms =
            product ? WriteToQueueLatency(productPipe, g_productPushed, productPop, 100)
                    : WriteToQueueLatency(plainPipe, plain->PushEvent(), plainPop, 100);
        if (ms.size() != 100) {
            std::fprintf(stderr, "kvbench_ingest: write-to-queue latency of the %s server failed\n",
                         product ? "product" : "plain");
            allOk = false;
            continue;
        }
        std::printf("queue-latency %s %zu %.2f %.2f %.2f %.2f\n", product ? "product" : "plain", ms.size(),
                    bench::Quantile(ms, 0.5), bench::Quantile(ms, 0.99), bench::Quantile(ms, 0.0),
                    bench::Quantile(ms, 1.0));
    }
    return allOk ? 0 : 1;
}
