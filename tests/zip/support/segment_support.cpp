/*
 * Writes data as one zipped segment into a file and replays scripts of seeks and reads on such a
 * segment, for tests. write_segment returns the place, length and flush table together with the
 * file's bytes, settings_for turns these into read settings, and run_script uses them to open the
 * segment again. Both set the number of zip workers for the length of the call.
 */
#include "segment_support.h"

#include <algorithm>
#include <functional>

#include "ZarnIo/ZFile.h"
#include "ZarnIo/ZPropstring.h"
#include "ZarnIo/ZZippedSegment.h"
#include "ZarnIo/ZarnError.h"
#include "ZarnIo/zip/zip_pool.h"
#include "tests/support/temp_dir.h"

WorkerSetting::WorkerSetting(unsigned workers)
{
    Zarn::zip::set_zip_workers(workers);
}

// Goes back to 0, not to the earlier value, so an inner setting also ends the effect of an outer
// one.
WorkerSetting::~WorkerSetting()
{
    Zarn::zip::set_zip_workers(0);
}

WrittenSegment write_segment(const std::string& path, const Bytes& data, const WriteSettings& settings)
{
    WorkerSetting workers(settings.workers);
    WrittenSegment out;
    {
        ZFile file(ZPropstring(path, ZPropstring::utf8), ZFile::write_mode);
        file.set_chunk_size(settings.chunk_size);
        const Bytes prefix(settings.offset, 'P');
        if (!prefix.empty())
            file.write(prefix.data(), unsigned(prefix.size()));
        ZZippedSegment segment;
        out.begin = segment.init_w(file, settings.level, 0xFFFFFFFFu);
        segment.set_flush_block_size(settings.block_size);
        size_t at = 0;
        size_t split = 0;
        while (at < data.size()) {
            size_t n = data.size() - at;
            if (!settings.splits.empty()) {
                // The splits are used in rotation: 3 and 5 over 10 bytes give writes of 3, 5 and
                // 2. At least one must be above 0, or the loop never ends.
                n = std::min(n, settings.splits[split % settings.splits.size()]);
                ++split;
            }
            segment.write(data.data() + at, unsigned(n));
            at += n;
        }
        out.length = segment.write_end();
        out.table = segment.get_flush_positions(out.block_size);
    }
    out.file = read_whole_file(path);
    return out;
}

ReadSettings settings_for(const WrittenSegment& w, int level)
{
    ReadSettings r;
    r.level = level;
    r.begin = w.begin;
    r.length = w.length;
    r.block_size = w.block_size;
    r.table = w.table;
    return r;
}

std::vector<OpResult> run_script(const std::string& path, const ReadSettings& settings,
                                 const std::vector<SegmentOp>& script)
{
    WorkerSetting workers(settings.workers);
    std::vector<OpResult> results;
    ZFile file(ZPropstring(path, ZPropstring::utf8), ZFile::read_mode);
    file.set_chunk_size(settings.chunk_size);
    ZZippedSegment segment;
    // Records a ZarnError as text and the position either way, so a failed step does not stop the
    // script.
    auto attempt = [&](OpResult& r, const std::function<void()>& run) {
        try {
            run();
        } catch (const ZarnError& e) {
            r.error = e.get_msg() + " (" + std::to_string(e.get_id()) + ")";
        }
        r.tell = segment.tell();
    };
    OpResult setup;
    attempt(setup, [&] {
        segment.init_r(file, settings.level, settings.begin, settings.length, settings.maximum_size);
        if (settings.block_size > 0 || !settings.table.empty())
            segment.set_flush_positions(settings.table, settings.block_size);
    });
    // Setup takes the first entry, so the result of script[i] is results[i + 1]; if setup fails,
    // it is the only one.
    results.push_back(setup);
    if (!setup.error.empty())
        return results;
    for (const SegmentOp& op : script) {
        OpResult r;
        attempt(r, [&] {
            if (op.kind == SegmentOp::seek) {
                segment.seek(op.value);
            } else {
                r.bytes.resize(op.value);
                segment.read(r.bytes.data(), unsigned(op.value));
            }
        });
        // The buffer was sized before the read, so after an error its content means nothing.
        if (!r.error.empty())
            r.bytes.clear();
        results.push_back(r);
    }
    return results;
}
