// Malformed input never crashes or hangs the reader: seeded random mutations of real
// files, read in both modes, may only end in a DxfError. Inputs that once crashed are
// kept in fixtures/dxf/fuzz/ and read on every run.
#include "dxf/dxf_reader.h"
#include "dxf/dxf_writer.h"

#include "common/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace {

// A file that cannot be opened gives an empty string, not a failure, so callers that need real
// content must check for it.
std::string load(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return std::string(b.constData(), std::size_t(b.size()));
}

// Everything a caller does with a document: read, expand references, lay out dashes.
void exercise(const std::string& bytes) {
    // Each mode has its own try block, so a refusal in plain mode does not keep the same bytes
    // from being read in recovery mode. An exception other than DxfError leaves this function and
    // fails the test.
    for (dxf::ReadMode mode : {dxf::ReadMode::plain, dxf::ReadMode::recover}) {
        try {
            const dxf::Document d = dxf::read_bytes(bytes, mode);
            std::size_t n = 0;
            for (const auto& e : d.entities) {
                n += e.raw_groups().size();
                // vertex_group_ranges_ is taken as two entries per vertex record, so half its size
                // is the number of valid arguments for vertex_groups.
                for (std::size_t i = 0; i < e.vertex_group_ranges_.size() / 2; ++i) n += e.vertex_groups(i).size();
                if (e.type == "INSERT") {
                    // A refused reference is swallowed here so that the remaining entities and the
                    // linetypes are still exercised.
                    try {
                        n += d.expand_insert(e).size();
                    } catch (const dxf::DxfError&) {
                    }
                }
            }
            for (const auto& lt : d.linetypes) n += dxf::dash_layout(lt.pattern, 100.0, 1.0).size();
            (void)n;
        } catch (const dxf::DxfError&) {
            // refusing is fine
        }
    }
}

// Returns one element more than there are newlines: "a\n" gives "a" and "", and an empty string
// gives one empty line. The result is therefore never empty, which the modulo by lines.size() in
// mutate relies on.
std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::size_t b = 0;
    while (b <= s.size()) {
        std::size_t e = s.find('\n', b);
        if (e == std::string::npos) e = s.size();
        out.push_back(s.substr(b, e - b));
        b = e + 1;
    }
    return out;
}

// Puts newlines only between elements, so joining the untouched result of split_lines restores the
// input byte for byte, with or without a final newline.
std::string join(const std::vector<std::string>& lines) {
    std::string s;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        s += lines[i];
        if (i + 1 < lines.size()) s.push_back('\n');
    }
    return s;
}

// Applies one to four rounds of damage, each to the result of the round before, so faults can pile
// up in one input. The source string is left alone because the seeds are reused.
std::string mutate(const std::string& src, std::mt19937& rng) {
    std::uniform_int_distribution<int> kind(0, 9);
    // Values at the edges of number parsing: the limits of a 32-bit integer, one integer beyond
    // them, doubles near overflow, a subnormal, non-finite words and text without digits.
    const char* numbers[] = {"0", "-1", "1e308", "-1e308", "nan", "inf", "2147483647", "99999999999", "1e-320",
                             "-2147483648", "", " ", "1.5", "3"};
    const char* codes[] = {"  0", " 10", " 20", " 30", " 90", " 91", " 92", " 93", " 70", " 72", " 66", "  2",
                           " 71", " 95", " 96", " 97", "330", " 67", "  9"};
    std::string s = src;
    const int rounds = 1 + int(rng() % 4);
    for (int r = 0; r < rounds; ++r) {
        // Truncation can leave nothing, and the cases below take a remainder by s.size(), which
        // must not be zero.
        if (s.empty()) break;
        std::vector<std::string> lines;
        // Kinds 4 and 5 share a branch, so replacing a line by an odd number is drawn twice as
        // often as any other damage. Kind 9 lands in the default branch.
        switch (kind(rng)) {
        case 0: // flip bytes
            for (int k = 0; k < 4; ++k) s[rng() % s.size()] = char(rng() & 0xFF);
            break;
        case 1: // truncate
            s.resize(rng() % s.size());
            break;
        case 2: // delete a line
            lines = split_lines(s);
            // Losing one line shifts the pairing of group codes and values for everything after
            // it.
            lines.erase(lines.begin() + long(rng() % lines.size()));
            s = join(lines);
            break;
        case 3: // duplicate a run of lines
            lines = split_lines(s);
            {
                const std::size_t at = rng() % lines.size();
                const std::size_t len = std::min<std::size_t>(1 + rng() % 12, lines.size() - at);
                lines.insert(lines.begin() + long(at), lines.begin() + long(at), lines.begin() + long(at + len));
            }
            s = join(lines);
            break;
        case 4: // replace a value by an odd number
        case 5:
            lines = split_lines(s);
            lines[rng() % lines.size()] = numbers[rng() % std::size(numbers)];
            s = join(lines);
            break;
        case 6: // replace a group code
            lines = split_lines(s);
            // Clearing the lowest bit rounds the index down to an even one, 7 to 6, because codes
            // sit on even lines, counted from zero, while the pairing is intact.
            lines[(rng() % lines.size()) & ~std::size_t(1)] = codes[rng() % std::size(codes)];
            s = join(lines);
            break;
        case 7: // swap two lines
            lines = split_lines(s);
            std::swap(lines[rng() % lines.size()], lines[rng() % lines.size()]);
            s = join(lines);
            break;
        case 8: // insert a structural keyword
            lines = split_lines(s);
            {
                const char* words[] = {"SECTION", "ENDSEC", "EOF", "POLYLINE", "VERTEX", "SEQEND", "BLOCK",
                                       "ENDBLK", "INSERT", "HATCH", "MESH", "ATTRIB", "TABLE", "ENDTAB"};
                const std::size_t at = (rng() % lines.size()) & ~std::size_t(1);
                // Two lines go in before an even index, so the pairs behind them stay aligned and
                // the keyword is read as a real group 0.
                lines.insert(lines.begin() + long(at), {"  0", words[rng() % std::size(words)]});
            }
            s = join(lines);
            break;
        default: // insert random bytes
            {
                std::string junk(1 + rng() % 16, '\0');
                for (char& c : junk) c = char(rng() & 0xFF);
                s.insert(rng() % s.size(), junk);
            }
            break;
        }
    }
    return s;
}

TEST(DxfFuzz, KeptCrashInputsReadWithoutCrash) {
    const QDir dir(test_support::fixtures_dir() + "/dxf/fuzz");
    const QStringList files = dir.entryList(QDir::Files);
    // A missing or empty directory would otherwise let the test pass without reading anything.
    EXPECT_FALSE(files.isEmpty());
    for (const QString& f : files) {
        SCOPED_TRACE(f.toStdString());
        exercise(load(dir.filePath(f)));
    }
}

TEST(DxfFuzz, SeededMutationsNeverCrashOrHang) {
    std::vector<std::string> seeds;
    for (const char* f : {"survey_r2010.dxf", "survey_r2000.dxf", "survey_r2010_binary.dxf", "nested_blocks.dxf",
                          "linetype.dxf"})
        seeds.push_back(load(test_support::fixtures_dir() + "/dxf/" + f));
    {
        // A generated document adds entity kinds built by our own writer, among them a block with
        // a reference to it, so that expand_insert has something to work on.
        dxf::NewDocument d(dxf::Version::R2004);
        d.add_lwpolyline(std::vector<dxf::Point2>{{0, 0}, {1, 0}, {1, 1}}, true);
        d.add_hatch(std::vector<std::vector<dxf::Point2>>{{{0, 0}, {1, 0}, {1, 1}}});
        d.add_wipeout({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        d.block("B").add_line({0, 0, 0}, {1, 1, 0});
        d.add_insert("B", {0, 0, 0});
        seeds.push_back(d.to_bytes());
    }
    // The fixed seed repeats the same draws in the same build, so a failing mutation number leads
    // back to its input.
    std::mt19937 rng(20261221);
    const auto start = std::chrono::steady_clock::now();
    int runs = 0;
    for (int i = 0; i < 4000; ++i) {
        // Seeds are taken in turn: with six of them, i = 7 uses the second.
        const std::string& seed = seeds[std::size_t(i) % seeds.size()];
        // Catches a seed file that load could not open.
        ASSERT_FALSE(seed.empty());
        const std::string m = mutate(seed, rng);
        const auto t0 = std::chrono::steady_clock::now();
        exercise(m);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        // A small file takes well under a millisecond; seconds would mean a runaway loop.
        ASSERT_LT(ms, 2000.0) << "mutation " << i;
        ++runs;
    }
    EXPECT_EQ(runs, 4000);
    (void)start;
}

} // namespace
