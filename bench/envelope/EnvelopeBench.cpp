// Speed of the envelope core against the bare floor of the same work.
//
// At start it writes a generated envelope (1,000 lists of realistic text that
// packs 4 to 5 times; about 100 MB) into a temporary folder. Then it times
// base64 decoding and gzip unpacking on their own, the whole job (open, load,
// extract) and the floor on the same file, and finally runs varnok-extract
// three times under GNU time (/usr/bin/time) for its wall time and peak
// memory. A small envelope of four lists is also extracted on a clean file
// system and right after another file of --dirty-mb MB was written there and
// left unflushed: the job waits for its own files only. A markdown table of
// the figures closes the output. The files go where TMPDIR points: a disk and
// tmpfs give different pictures.
//
// Own flags (before Google Benchmark's): --lists=N --list-bytes=B --dirty-mb=M

#include "Floor.h"

#include <varnok/EnvelopeBuilder.h>
#include <varnok/EnvelopeFormat.h>
#include <varnok/EnvelopeSteps.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

namespace varnok::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Setup {
    int lists = 1000;
    qsizetype listBytes = 310000;
    QString folder;
    QString envelopePath;
    qint64 envelopeBytes = 0;
    qint64 unpackedBytes = 0;  // all list files together
    std::string base64Text;    // for the decoding benchmark
    std::string gzipMember;    // for the unpacking benchmark
    qint64 gzipUnpackedBytes = 0;
    QString smallEnvelopePath;  // four small lists
    qint64 dirtyMegabytes = 1500;
};

Setup& TheSetup()
{
    static Setup setup;
    return setup;
}

// Best time of one iteration, per benchmark, for the closing table.
struct Best {
    double seconds = std::numeric_limits<double>::infinity();
    void Take(Clock::duration elapsed) { seconds = std::min(seconds, std::chrono::duration<double>(elapsed).count()); }
};
Best bestBase64, bestBase64Floor, bestGunzip, bestGunzipFloor, bestFloor;
// The job with the lists unpacked at step 4, as the window does, and ahead,
// during step 3, as varnok-extract does.
Best bestJob[2];
// The small envelope: the mean times on a clean file system and beside
// another program's unflushed writing.
double smallCleanSeconds = 0;
double smallBesideWriterSeconds = 0;
// The steps' own times in the fastest job: where the job's time goes.
double jobOpenSeconds[2] = {}, jobLoadSeconds[2] = {}, jobExtractSeconds[2] = {};

bool Measured(const Best& best)
{
    return best.seconds < std::numeric_limits<double>::infinity();
}

class NoTable : public ListTableSink {
public:
    void SetRowCount(int) override {}
    void AddEntry(const ListEntry&) override {}
};

void WriteEnvelope(Setup& setup)
{
    EnvelopeModel model = GeneratedEnvelope(setup.lists, setup.listBytes, 2026);
    // Pack each list right away so that the plain texts are not all held at once.
    for (ListFileModel& list : model.lists) {
        setup.unpackedBytes += list.content.size();
        list.packed = GzipMember(list.content);
        list.content.clear();
    }
    const QByteArray envelope = BuildEnvelope(model);
    setup.envelopeBytes = envelope.size();
    QFile file(setup.envelopePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(envelope) != envelope.size())
        qFatal("cannot write %s", qPrintable(setup.envelopePath));
}

void WriteSmallEnvelope(Setup& setup)
{
    EnvelopeModel model = GeneratedEnvelope(4, 120000, 2027);
    for (ListFileModel& list : model.lists)
        list.packed = GzipMember(list.content);
    const QByteArray envelope = BuildEnvelope(model);
    QFile file(setup.smallEnvelopePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(envelope) != envelope.size())
        qFatal("cannot write %s", qPrintable(setup.smallEnvelopePath));
}

void PrepareSamples(Setup& setup)
{
    int lines = 0;
    qint64 sum = 0;
    const QByteArray text = GenerateListText(32 * 1024 * 1024, 7, QStringLiteral("10122026"), lines, sum);
    const QByteArray packed = GzipMember(text);
    setup.gzipMember.assign(packed.constData(), std::size_t(packed.size()));
    setup.gzipUnpackedBytes = text.size();
    const QByteArray base64 = Base64Lines(packed, 76, "\r\n");
    setup.base64Text.assign(base64.constData(), std::size_t(base64.size()));
}

void BM_DecodeBase64Text(benchmark::State& state)
{
    const std::string& text = TheSetup().base64Text;
    for (auto _ : state) {
        const auto start = Clock::now();
        QByteArray bytes = DecodeBase64Text(std::string_view(text));
        bestBase64.Take(Clock::now() - start);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

void BM_FloorDecodeBase64(benchmark::State& state)
{
    const std::string& text = TheSetup().base64Text;
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string bytes = DecodeBase64(text);
        bestBase64Floor.Take(Clock::now() - start);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * qint64(text.size()));
}

// Rates of unpacking count the unpacked bytes.
void BM_UnpackGzip(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        const auto start = Clock::now();
        UnpackResult result = UnpackGzip(std::string_view(setup.gzipMember));
        bestGunzip.Take(Clock::now() - start);
        if (result.bytes.size() != setup.gzipUnpackedBytes)
            state.SkipWithError("UnpackGzip gave the wrong size");
        benchmark::DoNotOptimize(result.bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * setup.gzipUnpackedBytes);
}

void BM_FloorInflateZlib(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    for (auto _ : state) {
        const auto start = Clock::now();
        std::string bytes = InflateGzip(setup.gzipMember);
        bestGunzipFloor.Take(Clock::now() - start);
        if (qint64(bytes.size()) != setup.gzipUnpackedBytes)
            state.SkipWithError("zlib gave the wrong size");
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * setup.gzipUnpackedBytes);
}

void BM_FloorExtract(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    const QString out = setup.folder + "/floor-out";
    QDir().mkpath(out);
    for (auto _ : state) {
        const auto start = Clock::now();
        const int files = ExtractFloor(setup.envelopePath.toStdString(), out.toStdString());
        bestFloor.Take(Clock::now() - start);
        if (files != setup.lists)
            state.SkipWithError("the floor wrote the wrong number of files");
    }
    state.SetBytesProcessed(state.iterations() * setup.envelopeBytes);
}

void BM_OpenLoadExtract(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    const auto ahead = size_t(state.range(0));
    const QString out = setup.folder + "/job-out";
    QDir().mkpath(out);
    Best& best = bestJob[ahead];
    Clock::duration open{}, load{}, extract{};
    for (auto _ : state) {
        EnvelopeWorkspace workspace;
        EnvelopeHeader header;
        NoTable table;
        ExtractSummary summary;
        if (ahead)
            workspace.UnpackListsAhead(out);
        const auto start = Clock::now();
        QString error = workspace.OpenEnvelope(setup.envelopePath, true, nullptr, header);
        const auto opened = Clock::now();
        if (error.isEmpty())
            error = workspace.LoadDescription(table);
        const auto loaded = Clock::now();
        if (error.isEmpty())
            error = workspace.ExtractLists({out, false, setup.envelopePath}, summary);
        const auto done = Clock::now();
        if (!Measured(best) || done - start < std::chrono::duration<double>(best.seconds)) {
            open = opened - start;
            load = loaded - opened;
            extract = done - loaded;
        }
        best.Take(done - start);
        if (!error.isEmpty())
            state.SkipWithError(qPrintable(error));
    }
    state.SetBytesProcessed(state.iterations() * setup.envelopeBytes);
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    jobOpenSeconds[ahead] = seconds(open);
    jobLoadSeconds[ahead] = seconds(load);
    jobExtractSeconds[ahead] = seconds(extract);
    state.counters["open_s"] = jobOpenSeconds[ahead];
    state.counters["load_s"] = jobLoadSeconds[ahead];
    state.counters["extract_s"] = jobExtractSeconds[ahead];
    if (Measured(bestFloor))
        state.counters["vs_floor"] = best.seconds / bestFloor.seconds;
}

// Opens, loads and extracts the small envelope; its wall time.
double ExtractSmall(const Setup& setup, const QString& out, benchmark::State& state)
{
    EnvelopeWorkspace workspace;
    EnvelopeHeader header;
    NoTable table;
    ExtractSummary summary;
    const auto start = Clock::now();
    QString error = workspace.OpenEnvelope(setup.smallEnvelopePath, true, nullptr, header);
    if (error.isEmpty())
        error = workspace.LoadDescription(table);
    if (error.isEmpty())
        error = workspace.ExtractLists({out, false, setup.smallEnvelopePath}, summary);
    if (!error.isEmpty())
        state.SkipWithError(qPrintable(error));
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Writes `megabytes` MB of zeros to `path` and leaves them to the system's
// write-back.
void WriteUnflushed(const QString& path, qint64 megabytes)
{
    QFile file(path);
    const QByteArray block(1 << 20, '\0');
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    for (qint64 i = 0; i < megabytes; ++i) {
        if (file.write(block) != block.size())
            qFatal("cannot write %s", qPrintable(path));
    }
}

void BM_SmallExtractBesideAWriter(benchmark::State& state)
{
    const Setup& setup = TheSetup();
    const QString out = setup.folder + "/small-out";
    const QString dirty = setup.folder + "/dirty.bin";
    QDir().mkpath(out);
    double clean = 0;
    double besideWriter = 0;
    for (auto _ : state) {
        // The other file goes, and the file system is made clean before the
        // first measure (the sync command of coreutils).
        state.PauseTiming();
        QFile::remove(dirty);
        QProcess::execute(QStringLiteral("sync"), {});
        state.ResumeTiming();
        clean += ExtractSmall(setup, out, state);
        state.PauseTiming();
        WriteUnflushed(dirty, setup.dirtyMegabytes);
        state.ResumeTiming();
        besideWriter += ExtractSmall(setup, out, state);
    }
    QFile::remove(dirty);
    smallCleanSeconds = clean / double(state.iterations());
    smallBesideWriterSeconds = besideWriter / double(state.iterations());
    state.counters["clean_s"] = smallCleanSeconds;
    state.counters["beside_writer_s"] = smallBesideWriterSeconds;
}

BENCHMARK(BM_DecodeBase64Text)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorDecodeBase64)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_UnpackGzip)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorInflateZlib)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FloorExtract)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_OpenLoadExtract)->ArgName("ahead")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_SmallExtractBesideAWriter)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// varnok-extract decoding the envelope, the best wall time of three runs
// (process start included) and the peak resident memory, taken by GNU time
// around it: the rusage of a child forked from this process would also count
// this process's own pages, copied before the exec.
struct ToolFigures {
    double seconds = -1;
    qint64 peakBytes = -1;
};

ToolFigures MeasureExtractTool(const Setup& setup)
{
    ToolFigures figures;
    const QString time = QStringLiteral("/usr/bin/time");
    if (!QFile::exists(time)) {
        std::fprintf(stderr, "no %s: varnok-extract not measured\n", qPrintable(time));
        return figures;
    }
    const QString out = setup.folder + "/tool-out";
    QDir().mkpath(out);
    Best best;
    for (int run = 0; run < 3; ++run) {
        QProcess tool;
        const auto start = Clock::now();
        tool.start(time, {"-f", "peak-kb %M", QStringLiteral(VARNOK_EXTRACT_PATH), setup.envelopePath, out});
        const bool finished = tool.waitForFinished(-1);
        best.Take(Clock::now() - start);
        const QByteArray err = tool.readAllStandardError();
        if (!finished || tool.exitCode() != 0) {
            std::fprintf(stderr, "varnok-extract failed: %s\n", err.constData());
            return ToolFigures();
        }
        const qsizetype at = err.lastIndexOf("peak-kb ");
        if (at >= 0)
            figures.peakBytes = std::max(figures.peakBytes, err.mid(at + 8).trimmed().toLongLong() * 1024);
    }
    figures.seconds = best.seconds;
    return figures;
}

double MBps(qint64 bytes, const Best& best)
{
    return double(bytes) / 1e6 / best.seconds;
}

// Rows of benchmarks left out by --benchmark_filter are left out here too.
void PrintTable(const Setup& setup, const ToolFigures& tool)
{
    const qint64 base64Bytes = qint64(setup.base64Text.size());
    std::printf("\n| measure | value |\n|---|---|\n");
    std::printf("| envelope | %.1f MB, %d lists, %.1f MB unpacked |\n", double(setup.envelopeBytes) / 1e6,
                setup.lists, double(setup.unpackedBytes) / 1e6);
    if (Measured(bestBase64) && Measured(bestBase64Floor))
        std::printf("| base64 decoding, `DecodeBase64Text` | %.0f MB/s of text (plain table decoder: %.0f MB/s) |\n",
                    MBps(base64Bytes, bestBase64), MBps(base64Bytes, bestBase64Floor));
    if (Measured(bestGunzip) && Measured(bestGunzipFloor))
        std::printf("| gzip unpacking, `UnpackGzip` | %.0f MB/s unpacked (zlib alone: %.0f MB/s) |\n",
                    MBps(setup.gzipUnpackedBytes, bestGunzip), MBps(setup.gzipUnpackedBytes, bestGunzipFloor));
    const char* const jobNames[2] = {"whole job, lists at step 4 (the window)", "whole job, lists ahead (varnok-extract)"};
    for (size_t ahead = 0; ahead < 2; ++ahead) {
        if (Measured(bestJob[ahead]))
            std::printf("| %s: open + load + extract | %.3f s (open %.3f s, load %.3f s, extract %.3f s) |\n",
                        jobNames[ahead], bestJob[ahead].seconds, jobOpenSeconds[ahead], jobLoadSeconds[ahead],
                        jobExtractSeconds[ahead]);
    }
    if (Measured(bestFloor))
        std::printf("| floor: scan + base64 + zlib + write | %.3f s |\n", bestFloor.seconds);
    for (size_t ahead = 0; ahead < 2; ++ahead) {
        if (Measured(bestJob[ahead]) && Measured(bestFloor))
            std::printf("| %s / floor (goal <= 0.5) | %.2f |\n", jobNames[ahead], bestJob[ahead].seconds / bestFloor.seconds);
    }
    if (tool.seconds > 0) {
        std::printf("| varnok-extract, best of 3 | %.3f s |\n", tool.seconds);
        if (Measured(bestFloor))
            std::printf("| varnok-extract / floor (goal <= 0.5) | %.2f |\n", tool.seconds / bestFloor.seconds);
    }
    if (smallCleanSeconds > 0)
        std::printf("| four small lists, mean of 5: clean, beside %lld MB unflushed (goal <= 3 x) | %.3f s, %.3f s = %.1f x |\n",
                    setup.dirtyMegabytes, smallCleanSeconds, smallBesideWriterSeconds,
                    smallBesideWriterSeconds / smallCleanSeconds);
    if (tool.peakBytes > 0)
        std::printf("| peak memory of varnok-extract | %.1f MB = %.2f x envelope (goal <= 2.5) |\n",
                    double(tool.peakBytes) / 1e6, double(tool.peakBytes) / double(setup.envelopeBytes));
}

// Takes --lists=N, --list-bytes=B and --dirty-mb=M out of argv.
void TakeOwnFlags(int& argc, char** argv, Setup& setup)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--lists=", 8) == 0)
            setup.lists = std::atoi(argv[i] + 8);
        else if (std::strncmp(argv[i], "--list-bytes=", 13) == 0)
            setup.listBytes = std::atoll(argv[i] + 13);
        else if (std::strncmp(argv[i], "--dirty-mb=", 11) == 0)
            setup.dirtyMegabytes = std::atoll(argv[i] + 11);
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}

}  // namespace
}  // namespace varnok::bench

int main(int argc, char** argv)
{
    using namespace varnok::bench;
    Setup& setup = TheSetup();
    TakeOwnFlags(argc, argv, setup);
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    setup.folder = folder.path();
    setup.envelopePath = folder.filePath("envelope.xml");
    setup.smallEnvelopePath = folder.filePath("small.xml");
    const auto start = Clock::now();
    WriteEnvelope(setup);
    WriteSmallEnvelope(setup);
    PrepareSamples(setup);
    std::printf("Generated %.1f MB envelope in %.1f s\n", double(setup.envelopeBytes) / 1e6,
                std::chrono::duration<double>(Clock::now() - start).count());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintTable(setup, MeasureExtractTool(setup));
    return 0;
}
