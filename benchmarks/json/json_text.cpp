// Reading and writing a 10 MB host reply with our reader and writer, beside
// nlohmann-json on the same text. Two shapes: records of numbers, strings and
// nested objects (Arg 0), and the same records with an array of eight
// numbers each (Arg 1), where our arrays pay for being linked lists.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>

#include "ZarnIo/Json.h"
#include "ZarnIo/JsonReader.h"
#include "ZarnIo/JsonWriter.h"

namespace {

Json::Value make_record(std::mt19937& rng, int i, bool with_array)
{
    Json::Value r;
    r["index"] = i;
    r["name"] = "channel " + std::to_string(i) + " of the measurement";
    r["exposure"] = double(rng() % 100000) / 7.0;
    r["gain"] = double(rng() % 64);
    r["enabled"] = (rng() % 2) == 0;
    r["comment"] = Json::Value();
    r["binning"] = int(rng() % 4) + 1;
    r["mode"] = (rng() % 2) == 0 ? "Fluorescence" : "Brightfield";
    Json::Value& position = r["position"];
    position["x"] = double(rng()) / 1e3;
    position["y"] = double(rng()) / 1e3;
    position["unit"] = "\xc2\xb5m";
    if (with_array) {
        Json::List samples;
        for (int k = 0; k < 8; ++k)
            samples.emplace_back(int(rng() % 100000) - 50000);
        r["samples"] = std::move(samples);
    }
    return r;
}

std::string make_reply(bool with_array)
{
    std::mt19937 rng(42);
    Json::Value reply;
    reply["id"] = 17;
    Json::Value& records = reply["result"]["records"];
    std::size_t size = 0;
    for (int i = 0; size < 10'000'000; ++i) {
        Json::Value record = make_record(rng, i, with_array);
        std::ostringstream os;
        os << record;
        size += std::size_t(os.tellp()) + 1;
        records.as_list().push_back(std::move(record));
    }
    std::ostringstream os;
    os << reply;
    return os.str();
}

const std::string& reply_text(benchmark::State& state)
{
    static const std::string texts[2] = {make_reply(false), make_reply(true)};
    return texts[state.range(0)];
}

bool read_once(Json::Reader& reader, const std::string& text, std::size_t piece)
{
    const char* begin = text.data();
    const char* const end = begin + text.size();
    bool done = false;
    while (!done && begin != end) {
        const char* piece_end = begin + std::min<std::size_t>(piece, std::size_t(end - begin));
        done = reader.read(begin, piece_end);
    }
    benchmark::DoNotOptimize(reader.object().size());
    reader.clear();
    return done;
}

// Each reading benchmark first reads the text once untimed, so that none of
// them pays for growing the heap.
void read_pieces(benchmark::State& state, std::size_t piece)
{
    const std::string& text = reply_text(state);
    Json::Reader reader;
    read_once(reader, text, piece);
    for (auto _ : state) {
        if (!read_once(reader, text, piece))
            state.SkipWithError("incomplete");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_ZarnReadWhole(benchmark::State& state) { read_pieces(state, std::size_t(-1)); }
void BM_ZarnRead4KiB(benchmark::State& state) { read_pieces(state, 4096); }

void BM_NlohmannParse(benchmark::State& state)
{
    const std::string& text = reply_text(state);
    benchmark::DoNotOptimize(nlohmann::json::parse(text).size());
    for (auto _ : state) {
        nlohmann::json j = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(j.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

// Both writers write into the same kind of stream, reused so that the
// stream's growth is not what is measured.
void BM_ZarnWrite(benchmark::State& state)
{
    const std::string& text = reply_text(state);
    Json::Reader reader;
    const char* begin = text.data();
    reader.read(begin, text.data() + text.size());
    const Json::Object& reply = reader.object();
    std::ostringstream os;
    for (auto _ : state) {
        os.seekp(0);
        os << reply;
        benchmark::DoNotOptimize(os.tellp());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_NlohmannWrite(benchmark::State& state)
{
    const std::string& text = reply_text(state);
    nlohmann::json j = nlohmann::json::parse(text);
    std::ostringstream os;
    for (auto _ : state) {
        os.seekp(0);
        os << j;
        benchmark::DoNotOptimize(os.tellp());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_ZarnReadWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZarnRead4KiB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZarnWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
