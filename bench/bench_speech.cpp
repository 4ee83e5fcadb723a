// How long libespeak-ng takes to render a 30-character Mandarin sentence to
// a WAV file (each render a different text, so none comes from the cache),
// and how long the same text takes again from the cache; min / median / p99
// / max over N renders.
// Run: build/bin/bench_speech [renders, default 200]
#include "EspeakSynth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

void Print(const char* what, std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5))]; };
    std::printf("%s min %.1f / median %.1f / p99 %.1f / max %.1f ms (n=%zu)\n", what, v.front(), at(0.5), at(0.99), v.back(), v.size());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int renders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    QTemporaryDir cache;
    EspeakSynth synth(cache.path());
    // 30 characters: 26 of text and a 4-digit number that makes each one new.
    const QString base = QStringLiteral("考试结束请停笔请监考老师收齐试卷同学们在座位上等候第");
    std::vector<double> fresh, cached;
    try {
        for (int i = 0; i < renders; ++i) {
            const QString text = base + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            QElapsedTimer timer;
            timer.start();
            synth.Render(text);
            fresh.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
            timer.restart();
            synth.Render(text);
            cached.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
    } catch (const SpeechError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::printf("30-character sentence (%lld characters), libespeak-ng voice cmn, to a WAV file:\n",
                static_cast<long long>(base.size() + 4));
    Print("  rendered:   ", fresh);
    Print("  from cache: ", cached);
    return 0;
}
