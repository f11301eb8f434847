/*
 * Builds a made-up lens catalog as JSON in memory, compresses it and stores both forms on disk.
 * json() runs from a constant seed and streams brands, series, definitions and sources through a
 * small writer that places the commas. That order carries data: series take their brand's key,
 * definitions take fields of the series kept from the pass before, and source keys are made up
 * front because both cite them before the sources are written. Adding, removing or moving a random
 * draw changes what is drawn after it from the same stream. write() calls gzip() and reads an
 * empty result as failure.
 */
#include "bench/ArtifactGenerator.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <zlib.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace LensCore {

namespace {

// splitmix64: fixed sequence on every platform (std distributions are not).
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    quint64 next()
    {
        // The state moves by a fixed odd step and the mixing works on a copy, so the sequence
        // depends on nothing but the seed and the number of calls.
        quint64 z = (m_state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1 by remainder, so n must be above zero: below(3) yields 0, 1 or 2. It costs
    // one draw, and so do chance() and pick(), which are built on it.
    int below(int n) { return static_cast<int>(next() % static_cast<quint64>(n)); }
    // chance(25) holds for the draws 0 to 24 out of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T, std::size_t N>
    const T &pick(const std::array<T, N> &items)
    {
        return items[static_cast<std::size_t>(below(static_cast<int>(N)))];
    }

private:
    quint64 m_state;
};

// The size and order of these tables shape the output: an index is a remainder by the table's
// size, so adding or moving an entry changes the generated catalog. The accented names are UTF-8
// and reach the JSON as they are, while slug() drops their non-ASCII bytes.
constexpr std::array<std::string_view, 25> brandStems{
    "Arvelle", "Kestrel", "Nordlicht", "Sørvik", "Halden",   "Marlowe", "Ōtaka",
    "Vireo",   "Castell", "Brannock",  "Ilford", "Quintara", "Zeller",  "Lumière",
    "Tanaka",  "Aldous",  "Rovena",    "Szabó",  "Kaleva",   "Ferrand", "Mirova",
    "Hollis",  "Ventura", "Çelik",     "Dunmore"};
constexpr std::array<std::string_view, 4> brandSuffixes{"Optics", "Cine", "Optik", "Glass"};
constexpr std::array<std::string_view, 16> seriesAdjectives{
    "Ultra",  "Master", "Signature", "Supreme", "Vintage", "Classic", "Prime",  "Compact",
    "Studio", "Rapid",  "Aurora",    "Nova",    "Atlas",   "Éclat",   "Summit", "Helios"};
constexpr std::array<std::string_view, 8> seriesNouns{"Series", "Cine", "Line",  "Pro",
                                                      "Speed",  "Look", "Mk II", "T"};
constexpr std::array<std::string_view, 15> mountNames{
    "PL",         "PL LDS",  "PL LDS-1",     "LPL",     "Sony E",  "Canon EF",
    "Canon RF",   "Nikon F", "Nikon Z",      "Leica L", "Leica M", "Micro Four Thirds",
    "Fujifilm X", "GFX",     "Panavision 70"};
constexpr std::array<std::string_view, 9> coverageTexts{"Super 35",
                                                        "Full Frame (36 x 24 mm)",
                                                        "Large Format / VistaVision",
                                                        "Super 16",
                                                        "65 mm and ALEXA 65",
                                                        "S35 4-perf, 31.1 mm",
                                                        "Full frame, 46.3 mm image circle",
                                                        "Medium format (GFX)",
                                                        "Covers VV and LF sensors"};
constexpr std::array<double, 19> primeFocals{12, 14, 16, 18, 21, 24,  25,  28,  32, 35,
                                             40, 50, 65, 75, 85, 100, 135, 150, 180};
// Pairs of shortest and longest focal length, in that order; the definitions read them as range[0]
// and range[1].
constexpr std::array<std::array<double, 2>, 8> zoomRanges{
    {{15, 40}, {19, 90}, {24, 70}, {25, 250}, {28, 76}, {45, 120}, {70, 200}, {30, 300}}};
constexpr std::array<double, 5> squeezes{1.33, 1.5, 1.8, 2.0, 1.25};
constexpr std::array<double, 9> apertures{1.3, 1.4, 1.5, 1.8, 1.9, 2.0, 2.1, 2.8, 4.0};
constexpr std::array<std::string_view, 5> sourceKinds{"manufacturer", "retailer", "review",
                                                      "rental_house", "datasheet"};
constexpr std::array<std::string_view, 6> notes{
    "Rehoused from stills glass; focus scale engraved in feet and metres.",
    "Late production units have an updated iris; early units differ slightly in weight.",
    "Close-focus version available on request.",
    "Data from the 2023 brochure, checked against rental house measurements.",
    "Front diameter matches the rest of the set for matte box swaps.",
    "Éditions spéciales avec revêtement ambré — coatings differ."};

// Writes compact JSON; keys are emitted in the artifact's documented order.
class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}

    // The comma before a nested container belongs to the outer level, so it is settled before
    // m_first is set for the inner one.
    void begin(char c)
    {
        separate();
        m_out.append(c);
        m_first = true;
    }
    void end(char c)
    {
        m_out.append(c);
        // The closed container counts as a written value of its parent, so the next sibling gets a
        // comma, even after an empty "[]".
        m_first = false;
    }
    void key(std::string_view k)
    {
        separate();
        quote(k);
        m_out.append(':');
        // The value after the colon must not get a comma. Writing {"a":1,"b":2}: key a sets the
        // flag, the 1 uses it up without a comma, and key b then finds it cleared and puts the
        // comma first.
        m_first = true;
    }
    void text(std::string_view s)
    {
        separate();
        quote(s);
    }
    void number(double v)
    {
        separate();
        char buf[32];
        // to_chars gives the shortest text that reads back as the same double, whatever the
        // locale: 2.8 becomes "2.8" and 24.0 becomes "24". That fits well within 32 bytes.
        const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
        m_out.append(buf, end - buf);
    }
    void integer(qint64 v)
    {
        separate();
        m_out.append(QByteArray::number(v));
    }
    void null()
    {
        separate();
        m_out.append("null");
    }
    void texts(const std::vector<std::string> &items)
    {
        begin('[');
        for (const std::string &s : items)
            text(s);
        end(']');
    }

    // The comma operator runs key() before the value, which the writer's comma flag relies on.
    void field(std::string_view k, std::string_view v) { key(k), text(v); }
    void field(std::string_view k, double v) { key(k), number(v); }
    void field(std::string_view k, const std::vector<std::string> &v) { key(k), texts(v); }
    // Absent optionals are sometimes written as null and sometimes left out, as real
    // exporters do; both decode as absent.
    template <typename T>
    void optional(std::string_view k, const std::optional<T> &v, bool writeNull)
    {
        if (v)
            field(k, *v);
        else if (writeNull)
            key(k), null();
    }

private:
    // Runs before a key or a value and clears the flag, so just the first item after an opening
    // bracket or a key goes without a comma.
    void separate()
    {
        if (!m_first)
            m_out.append(',');
        m_first = false;
    }
    void quote(std::string_view s)
    {
        m_out.append('"');
        for (char c : s) {
            // Quotes and backslashes are the characters escaped here; other bytes, UTF-8 sequences
            // included, pass through unchanged. Text given to the writer must therefore hold no
            // control characters, which JSON wants escaped.
            if (c == '"' || c == '\\')
                m_out.append('\\');
            m_out.append(c);
        }
        m_out.append('"');
    }

    QByteArray &m_out;
    bool m_first = true;
};

// Lowercases ASCII letters, keeps digits, turns space, dot and hyphen into a hyphen and drops the
// remaining bytes: "Sørvik Optics" becomes "srvik-optics". Different names can give the same slug,
// so callers append an index.
std::string slug(std::string_view name)
{
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z')
            out += static_cast<char>(c - 'A' + 'a');
        else if (c == ' ' || c == '.' || c == '-')
            out += '-';
    }
    return out;
}

// Same number text as Writer::number(), so a focal length reads alike in a display name and in its
// own field.
std::string format(double v)
{
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// What the definitions need to know of a series already written: its keys, its name, and whether
// it is zoom or anamorphic, so that they agree with it.
struct Series
{
    std::string key;
    std::string brandKey;
    std::string name;
    bool zoom = false;
    bool anamorphic = false;
};

} // namespace

QByteArray ArtifactGenerator::json(const Options &options)
{
    Random rng(0x0b7a41u);
    QByteArray out;
    // A rough size to spare regrowth: 1100 bytes a definition plus 1 MiB for the rest, about 23 MB
    // for 20000 definitions. A larger result still grows the buffer.
    out.reserve(qsizetype(options.definitions) * 1100 + 1024 * 1024);
    Writer w(out);

    w.begin('{');
    w.field("registryKey", "global_optarium");
    w.key("schemaVersion"), w.integer(2);
    w.key("version"), w.integer(100 + options.revision);
    w.key("generatedBy"), w.text("catalog-export 3.2"); // unknown keys are ignored

    std::vector<std::string> sourceKeys;
    for (int i = 0; i < options.sources; ++i)
        sourceKeys.push_back("src-" + std::to_string(i + 1));
    // Cites 1 to `most` sources. The picks are independent, so one source can appear twice in a
    // list. options.sources must be above zero, since below() divides by it.
    auto someSources = [&](int most) {
        std::vector<std::string> ids;
        const int n = 1 + rng.below(most);
        for (int i = 0; i < n; ++i)
            ids.push_back(sourceKeys[static_cast<std::size_t>(rng.below(options.sources))]);
        return ids;
    };
    // Draws from rng even when a definition calls it, as someSources() does too. Their results
    // therefore depend on the earlier definitions as well, and the sources written last depend on
    // how often both were called.
    auto someMounts = [&] {
        std::vector<std::string> m;
        const int n = 1 + rng.below(3);
        for (int i = 0; i < n; ++i)
            m.emplace_back(rng.pick(mountNames));
        return m;
    };

    std::vector<std::string> brandKeys;
    w.key("manufacturers"), w.begin('[');
    for (int b = 0; b < options.brands; ++b) {
        const std::string name =
            std::string(brandStems[static_cast<std::size_t>(b) % brandStems.size()]) + ' ' +
            std::string(brandSuffixes[static_cast<std::size_t>(b / 25) % brandSuffixes.size()]);
        brandKeys.push_back("mfr-" + slug(name) + '-' + std::to_string(b));
        std::vector<std::string> aliases;
        // Gives none, one or two aliases from the name's first word. Counting down from 2 adds
        // "Arvelle Cinema" and then "Arvelle Inc."; from 1, just the latter.
        for (int a = rng.below(3); a > 0; --a)
            aliases.push_back(name.substr(0, name.find(' ')) + (a == 1 ? " Inc." : " Cinema"));
        w.begin('{');
        w.field("stableKey", brandKeys.back());
        w.field("displayName", name);
        w.field("aliases", aliases);
        w.end('}');
    }
    w.end(']');

    std::vector<Series> series;
    w.key("series"), w.begin('[');
    for (int s = 0; s < options.series; ++s) {
        Series x;
        // Series are dealt to the brands in turn, so options.brands must be above zero. With 100
        // brands, series 0, 100 and 200 share the first one.
        x.brandKey = brandKeys[static_cast<std::size_t>(s % options.brands)];
        x.zoom = rng.chance(25);
        x.anamorphic = rng.chance(20);
        x.name = std::string(rng.pick(seriesAdjectives)) + ' ' +
                 (x.anamorphic ? "Anamorphic " : "") + std::string(rng.pick(seriesNouns));
        x.key = "ser-" + slug(x.name) + '-' + std::to_string(s);
        w.begin('{');
        w.field("stableKey", x.key);
        w.field("manufacturerStableKey", x.brandKey);
        w.field("displayName", x.name);
        w.field("aliases", rng.chance(30) ? std::vector<std::string>{x.name + " Set"}
                                          : std::vector<std::string>{});
        w.field("lensKind", x.zoom ? "zoom" : "prime");
        w.field("opticalFormat", x.anamorphic ? "anamorphic" : "spherical");
        // One draw for the whole record: its absent values are either written as null throughout
        // or left out throughout.
        const bool writeNull = rng.chance(50);
        w.optional("mounts", rng.chance(90) ? std::optional(someMounts()) : std::nullopt,
                   writeNull);
        w.optional("coverage",
                   rng.chance(85) ? std::optional(std::string(rng.pick(coverageTexts)))
                                  : std::nullopt,
                   writeNull);
        // 28.0 to 60.9 in steps of 0.1.
        w.optional("imageCircleMm",
                   rng.chance(70) ? std::optional(28.0 + rng.below(330) / 10.0) : std::nullopt,
                   writeNull);
        w.optional("squeezeFactor", x.anamorphic ? std::optional(rng.pick(squeezes)) : std::nullopt,
                   writeNull);
        w.field("sourceIds", someSources(2));
        w.optional("notes",
                   rng.chance(30) ? std::optional(std::string(rng.pick(notes))) : std::nullopt,
                   writeNull);
        w.end('}');
        // The move empties x, so it has to come after the last field written from it.
        series.push_back(std::move(x));
    }
    w.end(']');

    w.key("definitions"), w.begin('[');
    for (int d = 0; d < options.definitions; ++d) {
        // Each definition draws from its own stream, so a revision changes only its slice.
        Random r(0x5eedu + static_cast<quint64>(d) * 7919u);
        // Revision 1 touches definitions 0, 100, 200 and so on, revision 2 touches 1, 101, 201.
        // Changes do not add up: revision 2 has the base weight again in the first slice. Revision
        // 101 comes back to the slice of revision 1.
        const bool changed = options.revision > 0 && d % 100 == (options.revision - 1) % 100;
        // Definitions go round the series, so options.series must be above zero; 20000 over 2000
        // series makes ten for each.
        const Series &s = series[static_cast<std::size_t>(d % options.series)];
        // A zoom fills from and to, a prime fills focal. The ones left empty go out as null or not
        // at all.
        std::optional<double> focal, from, to;
        std::string name;
        if (s.zoom) {
            const auto &range = zoomRanges[static_cast<std::size_t>(r.below(zoomRanges.size()))];
            from = range[0], to = range[1];
            name = format(*from) + '-' + format(*to) + " mm";
        } else {
            focal = primeFocals[static_cast<std::size_t>(r.below(primeFocals.size()))];
            name = format(*focal) + " mm";
        }
        const double stop = apertures[static_cast<std::size_t>(r.below(apertures.size()))];
        name += (r.chance(70) ? " T" : " f/") + format(stop);
        const bool writeNull = r.chance(40);

        w.begin('{');
        // substr(4) cuts the "ser-" prefix: series "ser-nova-line-7" and definition 2007 give
        // "def-nova-line-7-2007". The trailing number makes the key unique.
        w.field("stableKey", "def-" + s.key.substr(4) + '-' + std::to_string(d));
        w.field("manufacturerStableKey", s.brandKey);
        w.field("seriesStableKey", s.key);
        w.field("displayName", s.name + ' ' + name);
        w.field("lensKind", s.zoom ? "zoom" : "prime");
        w.field("opticalFormat", s.anamorphic ? "anamorphic" : "spherical");
        w.optional("focalLengthMm", focal, writeNull);
        w.optional("zoomFromMm", from, writeNull);
        w.optional("zoomToMm", to, writeNull);
        // Drawn apart from the unit in the name: 75% "t", 22.5% "f" and 2.5% a capital "T", since
        // the second draw splits the remaining quarter 90 to 10.
        w.field("apertureUnit", r.chance(75) ? "t" : (r.chance(90) ? "f" : "T"));
        w.field("apertureMode", r.chance(85) ? "single" : "unspecified");
        w.optional("apertureStart", std::optional(stop), writeNull);
        w.optional("apertureEnd", r.chance(10) ? std::optional(stop + 0.7) : std::nullopt,
                   writeNull);
        w.optional("variantKey",
                   r.chance(15) ? std::optional(std::string(r.chance(50) ? "metric" : "imperial"))
                                : std::nullopt,
                   writeNull);
        w.optional("mounts", r.chance(35) ? std::optional(someMounts()) : std::nullopt, writeNull);
        w.optional("coverage",
                   r.chance(30) ? std::optional(std::string(r.pick(coverageTexts))) : std::nullopt,
                   writeNull);
        w.optional("imageCircleMm",
                   r.chance(60) ? std::optional(28.0 + r.below(330) / 10.0) : std::nullopt,
                   writeNull);
        // A spherical series stops at the first operand and spends no draw here. An anamorphic
        // definition carries a factor of its own in 30% of cases, drawn independently of its
        // series' factor.
        w.optional("squeezeFactor",
                   s.anamorphic && r.chance(30) ? std::optional(r.pick(squeezes)) : std::nullopt,
                   writeNull);
        w.optional("minimumFocusM", std::optional(0.2 + r.below(130) / 100.0), writeNull);
        w.optional("frontDiameterMm",
                   r.chance(80) ? std::optional(80.0 + 15 * r.below(3)) : std::nullopt, writeNull);
        w.optional("filterThreadMm",
                   r.chance(50) ? std::optional(77.0 + 5 * r.below(4)) : std::nullopt, writeNull);
        // The revision's 0.05 is added without a draw, so the fields after it come out the same as
        // in the base catalog.
        const double weight = 0.6 + r.below(300) / 100.0 + (changed ? 0.05 : 0.0);
        w.optional("weightKg", std::optional(weight), writeNull);
        w.optional("minimumAperture", r.chance(70) ? std::optional(22.0) : std::nullopt, writeNull);
        w.optional("lengthMm", std::optional(80.0 + r.below(200)), writeNull);
        // Nine in ten get 9, 11, 13 or 15; the others get 12.5, a fractional count.
        w.optional("irisBlades",
                   r.chance(90) ? std::optional(9.0 + 2 * r.below(4)) : std::optional(12.5),
                   writeNull);
        w.optional("filterThreadStatus",
                   r.chance(50) ? std::optional(std::string(r.chance(50) ? "threaded" : "none"))
                                : std::nullopt,
                   writeNull);
        w.optional("enrichmentSourceIds",
                   r.chance(25) ? std::optional(someSources(2)) : std::nullopt, writeNull);
        w.field("sourceIds", someSources(3));
        w.optional("notes", r.chance(25) ? std::optional(std::string(r.pick(notes))) : std::nullopt,
                   writeNull);
        w.end('}');
    }
    w.end(']');

    w.key("sources"), w.begin('[');
    for (int i = 0; i < options.sources; ++i) {
        const std::string kind(rng.pick(sourceKinds));
        w.begin('{');
        w.field("stableKey", sourceKeys[static_cast<std::size_t>(i)]);
        w.field("displayName", "Technical data sheet " + std::to_string(i + 1));
        // The last argument is false, so a missing publisher is left out and not written as null.
        w.optional("publisher",
                   rng.chance(80) ? std::optional(std::string(rng.pick(brandStems)) + " Press")
                                  : std::nullopt,
                   false);
        w.field("sourceKind", kind);
        // A source has either an address or a printed reference, not both.
        if (rng.chance(70))
            w.field("sourceUrl", "https://data.example.org/" + kind + '/' + std::to_string(i));
        else
            w.field("sourceReference", "Printed catalogue " + std::to_string(2015 + i % 10));
        char date[32];
        // Month, day and hour cycle with the index: i = 13 gives month 02, day 14, hour 13. Days
        // stop at 28, so they exist in each month.
        std::snprintf(date, sizeof date, "2024-%02d-%02dT%02d:00:00Z", 1 + i % 12, 1 + i % 28,
                      i % 24);
        w.field("retrievedAt", date);
        w.end('}');
    }
    w.end(']');
    w.end('}');
    return out;
}

QByteArray ArtifactGenerator::gzip(const QByteArray &bytes)
{
    z_stream z{};
    // 15 is the largest window, and the added 16 asks zlib for a gzip header and trailer in place
    // of its own. The 9 is the highest memory level.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound() needs the initialised stream. A buffer of that size lets a single deflate()
    // call with Z_FINISH take the whole input, with no loop for more output.
    QByteArray out(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(bytes.size()))),
                   Qt::Uninitialized);
    // The cast is for zlib's non-const pointer type; deflate() only reads the input.
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.truncate(static_cast<qsizetype>(z.total_out));
    deflateEnd(&z);
    // Other results than Z_STREAM_END mean an incomplete stream and give an empty array. Real
    // output is not empty even for empty input, because of the gzip header and trailer.
    return rc == Z_STREAM_END ? out : QByteArray();
}

bool ArtifactGenerator::write(const QString &directory, const QByteArray &json)
{
    if (!QDir().mkpath(directory))
        return false;
    const QByteArray compressed = gzip(json);
    QFile inflated(QDir(directory).filePath(QStringLiteral("artifact.json")));
    QFile gz(QDir(directory).filePath(QStringLiteral("artifact.json.gz")));
    // The chain stops at the first failure. A failed compression leaves both files unopened, but a
    // failure at the .gz comes after artifact.json has been replaced. Comparing the counts catches
    // short writes.
    return !compressed.isEmpty() && inflated.open(QIODevice::WriteOnly) &&
           inflated.write(json) == json.size() && gz.open(QIODevice::WriteOnly) &&
           gz.write(compressed) == compressed.size();
}

} // namespace LensCore
