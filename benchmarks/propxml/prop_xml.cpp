// Property XML export (own dialect) and import of an array of 1,000,000
// random doubles, beside what they are made of, measured in the same run:
// a plain std::to_chars loop writing the same list text, a std::from_chars
// loop reading it back, and TinyXML printing and parsing the same document
// built directly.
#include <benchmark/benchmark.h>

#include <tinyxml.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "ZarnIo/ZarnPropXml.h"

namespace {

// direct_document() spells this number out in its size attribute, so both must change together.
constexpr unsigned count = 1000000;

// Built on the first call and shared by the benchmarks; the fixed seed gives the same numbers in
// every run.
const ZProp& values()
{
    static const ZProp array = [] {
        std::mt19937_64 rng(18);
        std::uniform_real_distribution<double> magnitude(-1000.0, 1000.0);
        ZProparray<double> a(1, count);
        for (double& x : a)
            x = magnitude(rng);
        return ZProp(a);
    }();
    return array;
}

// Exported once and then shared, so the import and the TinyXML parse read exactly the same text.
const std::string& document()
{
    static const std::string text = [] {
        std::string out;
        zarn_export_xml(out, values(), zarn_xml_own);
        return out;
    }();
    return text;
}

// The list text as the plain loop writes it ("%.20g", blank-separated).
std::string to_chars_list(const std::vector<double>& v)
{
    std::string out;
    char buf[40];
    for (size_t i = 0; i < v.size(); ++i) {
        if (i != 0)
            out += ' ';
        // At 20 significant digits the longest double takes 27 characters (sign, 20 digits, point,
        // e-308), so buf always suffices and the error code needs no check. 0.1 comes out as
        // 0.10000000000000000555.
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, v[i], std::chars_format::general, 20);
        out.append(buf, size_t(r.ptr - buf));
    }
    return out;
}

// The begin and end iterators come from two separate get_as calls, so they form a valid range only
// while both calls refer to the one array stored in the ZProp.
const std::vector<double>& plain_values()
{
    static const std::vector<double> v(values().get_as<ZProparray<double>>().begin(),
                                       values().get_as<ZProparray<double>>().end());
    return v;
}

// The same document as the export's, built with TinyXML directly.
TiXmlDocument direct_document()
{
    TiXmlDocument doc;
    auto* root = new TiXmlElement("root");
    root->SetAttribute("idx", "1");
    root->SetAttribute("userbits", "0");
    root->SetAttribute("type", "double");
    root->SetAttribute("size", "1 1000000");
    root->SetAttribute("zprop_version", "1");
    // LinkEndChild takes ownership of the node it is given, so the text belongs to root and root
    // to doc, and nothing is deleted here.
    root->LinkEndChild(new TiXmlText(to_chars_list(plain_values())));
    doc.LinkEndChild(root);
    return doc;
}

void BM_Export(benchmark::State& state)
{
    for (auto _ : state) {
        std::string out;
        zarn_export_xml(out, values(), zarn_xml_own);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_Import(benchmark::State& state)
{
    const std::string& text = document();
    for (auto _ : state) {
        ZProp out;
        zarn_import_xml(text, out, zarn_xml_detect);
        benchmark::DoNotOptimize(out.value_ptr());
    }
}

void BM_ToCharsLoop(benchmark::State& state)
{
    for (auto _ : state) {
        std::string out = to_chars_list(plain_values());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_FromCharsLoop(benchmark::State& state)
{
    const std::string text = to_chars_list(plain_values());
    for (auto _ : state) {
        // Grows from empty without a reserve, so the reallocations count towards the loop's time.
        std::vector<double> out;
        const char* p = text.data();
        const char* end = p + text.size();
        while (p < end) {
            double x;
            // ptr stops at the blank after the number and the +1 steps over it. After the last
            // number p ends up one beyond end, so the loop condition must be p < end; with != it
            // would run on.
            p = std::from_chars(p, end, x).ptr + 1;
            out.push_back(x);
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_TinyXmlPrint(benchmark::State& state)
{
    const TiXmlDocument doc = direct_document();
    for (auto _ : state) {
        // A printer gathers its output in its own buffer, so each iteration needs a new one.
        TiXmlPrinter printer;
        doc.Accept(&printer);
        std::string out = printer.Str();
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_TinyXmlParse(benchmark::State& state)
{
    // This setting is global to TinyXML and is not restored: any benchmark that runs later in the
    // process parses with it too. It keeps runs of white space in text as they are instead of
    // collapsing them.
    TiXmlBase::SetCondenseWhiteSpace(false);
    const std::string& text = document();
    for (auto _ : state) {
        TiXmlDocument doc;
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        benchmark::DoNotOptimize(doc.FirstChild());
    }
}

// Benchmarks run in the order of registration, which leaves the one that changes TinyXML's white
// space setting until last.
BENCHMARK(BM_Export)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCharsLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TinyXmlParse)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
