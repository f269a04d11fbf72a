/*
 * Turns a run's figures into JSON text that loses nothing a merge needs, reads that text back, and
 * adds several such runs up into one. Writing and reading mirror each other member by member, so a
 * change to one side needs the same change on the other. Percentiles cannot be added, so reading
 * and merging both recompute them from histograms, whose bucket counts can. Reading passes one
 * Reader through all its steps, which keeps the first thing found missing; merging first checks
 * that the runs match, then aligns their intervals on the earliest start, sums, and derives
 * latencies last.
 */
#include "tpcc/run_merge.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/printable_text.h"
#include "tpcc/json_value.h"

namespace tpcc {

namespace {

// Seventeen significant digits bring any finite double back bit for bit, so sums, maxima, start
// times and interval lengths survive the trip through a file unchanged.
std::string exact(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// Writes buckets as [lowest value, count] pairs beside the total count, which Reader::histogram
// compares with the sum of the buckets when it reads them back.
std::string histogram_json(const LatencyHistogram& histogram) {
  std::string json = "{\"count\": " + std::to_string(histogram.count()) +
                     ", \"sum_ms\": " + exact(histogram.sum_ms()) +
                     ", \"max_ms\": " + exact(histogram.max_ms()) + ", \"buckets\": [";
  bool first = true;
  for (const auto& [lowest, count] : histogram.buckets()) {
    json += std::string(first ? "" : ",") + "[" + std::to_string(lowest) + "," +
            std::to_string(count) + "]";
    first = false;
  }
  return json + "]}";
}

// Reading back: every member is looked up by name, and a missing or mistyped one is a failure.
class Reader {
 public:
  // Leaves out untouched on failure, as count does, so a caller must look at the result before
  // using the value.
  bool number(const JsonValue& object, const char* name, double& out) {
    const JsonValue* value = object.find(name);
    if (value == nullptr || value->kind != JsonValue::NUMBER) return missing(name);
    out = value->number;
    return true;
  }
  // Parses the digits as written instead of taking the double, which would round integers above
  // 2^53.
  bool count(const JsonValue& object, const char* name, long long& out) {
    const JsonValue* value = object.find(name);
    if (value == nullptr || value->kind != JsonValue::NUMBER) return missing(name);
    out = std::strtoll(value->text.c_str(), nullptr, 10);
    return true;
  }
  // Returns null after noting the name when the member is absent or of another kind, so callers
  // can look up several members in a row and test them together.
  const JsonValue* member(const JsonValue& object, const char* name, JsonValue::Kind kind) {
    const JsonValue* value = object.find(name);
    if (value == nullptr || value->kind != kind) missing(name);
    return value == nullptr || value->kind != kind ? nullptr : value;
  }
  // Accepts a null value, so the result of find can be passed straight in. Buckets are added to
  // whatever out already holds, so out must start empty for the count check at the end to pass.
  bool histogram(const JsonValue* value, LatencyHistogram& out) {
    double sum = 0, max = 0;
    long long total = 0;
    const JsonValue* buckets = value ? member(*value, "buckets", JsonValue::ARRAY) : nullptr;
    if (buckets == nullptr || !count(*value, "count", total) || !number(*value, "sum_ms", sum) ||
        !number(*value, "max_ms", max)) {
      return missing("a histogram");
    }
    // Each bucket must be a pair that add_bucket accepts; the first one that is not ends the
    // reading with out partly filled.
    for (const JsonValue& bucket : buckets->items) {
      if (bucket.kind != JsonValue::ARRAY || bucket.items.size() != 2 ||
          !out.add_bucket(std::strtoull(bucket.items[0].text.c_str(), nullptr, 10),
                          std::strtoll(bucket.items[1].text.c_str(), nullptr, 10))) {
        return missing("a histogram's bucket");
      }
    }
    // The buckets hold only ranges of values, so the exact sum and maximum have to be restored
    // separately.
    out.set_sum_and_max(sum, max);
    if (out.count() != total) return missing("a histogram's count");
    return true;
  }
  const std::string& why() const { return why_; }

 private:
  // Keeps only the first name, since later failures often follow from it: a histogram without
  // "buckets" is reported as that, not as "a histogram". Returning false lets callers fail and
  // note the reason in one statement.
  bool missing(const std::string& name) {
    if (why_.empty()) why_ = "no valid \"" + name + "\"";
    return false;
  }
  std::string why_;
};

// Fills info from the top level and from "config". Required members fail the reading; "part" and
// "merged_runs" are optional, because merge_fields_json writes at most one of them.
common::Status read_info(const JsonValue& root, Reader& r, RunInfo& info) {
  double number = 0;
  const JsonValue* sql = r.member(root, "sql", JsonValue::STRING);
  const JsonValue* wait = r.member(root, "wait", JsonValue::BOOL);
  const JsonValue* version = r.member(root, "version", JsonValue::STRING);
  const JsonValue* seed = r.member(root, "seed", JsonValue::NUMBER);
  if (!sql || !wait || !version || !seed) return common::Status::failure(r.why());
  info.sql = sql->text;
  info.wait = wait->boolean;
  info.version = version->text;
  // The seed is taken from its text as an unsigned 64-bit number, since a double would round large
  // seeds and merging compares them exactly.
  info.seed = std::strtoull(seed->text.c_str(), nullptr, 10);
  if (!r.number(root, "warehouses", number)) return common::Status::failure(r.why());
  info.warehouses = static_cast<int>(number);
  if (!r.number(root, "terminals", number)) return common::Status::failure(r.why());
  info.terminals = static_cast<int>(number);
  if (!r.number(root, "duration_s", info.duration_s) ||
      !r.number(root, "warmup_s", info.warmup_s)) {
    return common::Status::failure(r.why());
  }
  if (const JsonValue* part = root.find("part"); part && part->kind == JsonValue::STRING) {
    // "2/3" gives part 2 of parts 3, the form merge_fields_json writes.
    std::sscanf(part->text.c_str(), "%d/%d", &info.part, &info.parts);
  }
  if (const JsonValue* merged = root.find("merged_runs"); merged) {
    info.merged_runs = static_cast<int>(merged->number);
  }
  const JsonValue* config = r.member(root, "config", JsonValue::OBJECT);
  if (!config) return common::Status::failure(r.why());
  const JsonValue* server = r.member(*config, "server", JsonValue::STRING);
  const JsonValue* started_at = r.member(*config, "started_at", JsonValue::STRING);
  const JsonValue* deck = r.member(*config, "deck", JsonValue::ARRAY);
  if (!server || !started_at || !deck) return common::Status::failure(r.why());
  // The size is checked before the loop below indexes the deck by transaction type.
  if (deck->items.size() != TX_TYPES) return common::Status::failure("no valid \"deck\"");
  info.server = server->text;
  info.started_at = started_at->text;
  for (int t = 0; t < TX_TYPES; ++t) info.mix[t] = static_cast<int>(deck->items[t].number);
  return common::Status();
}

// Rebuilds the series from each interval's counts and histograms. The "p90_ms" and "p99_ms" in the
// text are not read: latencies are computed again from the buckets.
common::Status read_intervals(const JsonValue& root, Reader& r, Summary& s) {
  const JsonValue* intervals = r.member(root, "intervals", JsonValue::ARRAY);
  if (!intervals || !r.number(root, "interval_s", s.interval_s) ||
      !r.number(root, "start_unix_s", s.start_unix_s)) {
    return common::Status::failure(r.why());
  }
  // merge_runs divides by the interval length, so zero and negative lengths are refused here.
  if (s.interval_s <= 0) return common::Status::failure("no valid \"interval_s\"");
  for (const JsonValue& item : intervals->items) {
    IntervalFigures f;
    const JsonValue* counts = r.member(item, "counts", JsonValue::ARRAY);
    const JsonValue* histograms = r.member(item, "latency_histograms_us", JsonValue::OBJECT);
    if (!counts || !histograms || !r.number(item, "from_s", f.from_s) ||
        !r.number(item, "to_s", f.to_s) || !r.count(item, "aborts", f.aborts)) {
      return common::Status::failure(r.why());
    }
    if (counts->items.size() != TX_TYPES) return common::Status::failure("no valid \"counts\"");
    LatencyHistogram all;
    for (int t = 0; t < TX_TYPES; ++t) {
      f.counts[t] = std::strtoll(counts->items[t].text.c_str(), nullptr, 10);
      const char* key = tx_key(static_cast<TxType>(t));
      if (!r.histogram(histograms->find(key), f.histograms[t])) {
        return common::Status::failure(r.why());
      }
      // Every counted transaction must have one latency in the histogram; otherwise percentiles
      // and counts of the merged run would describe different sets of transactions.
      if (f.histograms[t].count() != f.counts[t]) {
        return common::Status::failure(std::string("an interval's histogram of ") + key +
                                       " does not hold its count");
      }
      f.type_latency[t] = latency_of(f.histograms[t]);
      // The interval's overall latency comes from one histogram of all types, as percentiles of
      // the separate types cannot be combined.
      all.add(f.histograms[t]);
    }
    f.latency_ms = latency_of(all);
    s.intervals.push_back(f);
  }
  return common::Status();
}

// Reads the figures of the whole run per type, with the same agreement between count and histogram
// as read_intervals asks of each interval.
common::Status read_transactions(const JsonValue& root, Reader& r, Summary& s) {
  const JsonValue* transactions = r.member(root, "transactions", JsonValue::OBJECT);
  const JsonValue* histograms = r.member(root, "latency_histograms_us", JsonValue::OBJECT);
  const JsonValue* aborts = r.member(root, "aborts_by_reply", JsonValue::OBJECT);
  if (!transactions || !histograms || !aborts) return common::Status::failure(r.why());
  for (int t = 0; t < TX_TYPES; ++t) {
    const char* key = tx_key(static_cast<TxType>(t));
    const JsonValue* tx = r.member(*transactions, key, JsonValue::OBJECT);
    TxFigures& f = s.tx[t];
    if (!tx || !r.count(*tx, "count", f.count) || !r.count(*tx, "aborts", f.aborts) ||
        !r.count(*tx, "retries", f.retries) || !r.count(*tx, "rollbacks", f.rollbacks) ||
        !r.count(*tx, "failed", f.failed) || !r.count(*tx, "committed", f.committed) ||
        !r.count(*tx, "skipped", f.skipped) ||
        !r.histogram(histograms->find(key), s.histograms[t])) {
      return common::Status::failure(r.why());
    }
    if (s.histograms[t].count() != f.count) {
      return common::Status::failure(std::string("the histogram of ") + key +
                                     " does not hold its count");
    }
    f.latency_ms = latency_of(s.histograms[t]);
  }
  // The member names are the server's error replies themselves, so any name is accepted and an
  // empty object means no aborts.
  for (const auto& [reply, count] : aborts->members) {
    s.aborts_by_reply[reply] = std::strtoll(count.text.c_str(), nullptr, 10);
  }
  if (!r.count(root, "failed_in_run", s.failed_in_run)) return common::Status::failure(r.why());
  // Optional: without it c_last keeps the value of a fresh Summary.
  if (const JsonValue* config = root.find("config"); config) {
    if (const JsonValue* c_last = config->find("c_last"); c_last) {
      s.c_last = static_cast<int>(c_last->number);
    }
  }
  return common::Status();
}

}  // namespace

// Returns a fragment, not a whole document: it begins with a comma to follow members already
// written and leaves the enclosing object for the caller to close.
std::string merge_fields_json(const Summary& s, const RunInfo& info) {
  std::string json = ",\n \"version\": " + common::json_string(info.version) +
                     ", \"seed\": " + std::to_string(info.seed);
  // A merged run is no longer one part, so merged_runs takes precedence; a whole run that was
  // never merged gets neither member.
  if (info.merged_runs > 0) {
    json += ", \"merged_runs\": " + std::to_string(info.merged_runs);
  } else if (info.parts > 0) {
    json += ", \"part\": " +
            common::json_string(std::to_string(info.part) + "/" + std::to_string(info.parts));
  }
  // Both values are written exactly: the start decides which intervals line up in a merge, and the
  // interval length is compared for equality.
  json += ", \"start_unix_s\": " + exact(s.start_unix_s) +
          ", \"interval_s\": " + exact(s.interval_s) + ",\n \"latency_histograms_us\": {";
  for (int t = 0; t < TX_TYPES; ++t) {
    json += std::string(t ? ",\n  " : "\n  ") +
            common::json_string(tx_key(static_cast<TxType>(t))) + ": " +
            histogram_json(s.histograms[t]);
  }
  json += "},\n \"intervals\": [";
  for (size_t i = 0; i < s.intervals.size(); ++i) {
    const IntervalFigures& f = s.intervals[i];
    json += std::string(i ? ",\n  " : "\n  ") + "{\"from_s\": " + figure(f.from_s) +
            ", \"to_s\": " + figure(f.to_s) + ", \"counts\": [";
    // The position in the array is the type's number, so the order of TxType is part of the file
    // format here, while the histograms are keyed by name.
    for (int t = 0; t < TX_TYPES; ++t) json += (t ? ", " : "") + std::to_string(f.counts[t]);
    json += "], \"aborts\": " + std::to_string(f.aborts) +
            ", \"p90_ms\": " + figure(f.latency_ms.p90) +
            ", \"p99_ms\": " + figure(f.latency_ms.p99) + ", \"latency_histograms_us\": {";
    for (int t = 0; t < TX_TYPES; ++t) {
      json += std::string(t ? ", " : "") + common::json_string(tx_key(static_cast<TxType>(t))) +
              ": " + histogram_json(f.histograms[t]);
    }
    json += "}}";
  }
  return json + "]";
}

// Stops at the first failing step. Text that does not parse to an object leaves run as it was; a
// later failure leaves it reset and partly filled, so it is usable only when the status is ok.
common::Status read_run_json(const std::string& text, RunResult& run) {
  JsonValue root;
  common::Status parsed = parse_json(text, root);
  if (!parsed.ok()) return parsed;
  if (root.kind != JsonValue::OBJECT) return common::Status::failure("not a JSON object");
  Reader reader;
  // Starts from an empty result, since the histograms and the list of intervals are added to, not
  // replaced.
  run = RunResult();
  Summary& s = run.summary;
  if (!reader.number(root, "tpmC", s.tpmC) || !reader.number(root, "tpmTotal", s.tpmTotal)) {
    return common::Status::failure(reader.why());
  }
  common::Status step = read_info(root, reader, run.info);
  if (step.ok()) step = read_transactions(root, reader, s);
  if (step.ok()) step = read_intervals(root, reader, s);
  s.duration_s = run.info.duration_s;
  return step;
}

namespace {

// Why run differs from first in what merging needs to be the same, or "".
std::string difference(const RunInfo& first, const Summary& first_summary, const RunInfo& run,
                       const Summary& summary) {
  if (run.warehouses != first.warehouses) {
    return std::to_string(run.warehouses) + " warehouses, not " + std::to_string(first.warehouses);
  }
  if (run.seed != first.seed) {
    return "seed " + std::to_string(run.seed) + ", not " + std::to_string(first.seed);
  }
  if (run.version != first.version) return "version " + run.version + ", not " + first.version;
  // An exact comparison of doubles is enough because the length is written with all its digits.
  // Intervals of different lengths could not be added one to one.
  if (summary.interval_s != first_summary.interval_s) {
    return "intervals of " + figure(summary.interval_s) + " s, not " +
           figure(first_summary.interval_s);
  }
  return "";
}

}  // namespace

// Needs a name for each run, in the same order, and a merged that is not an element of runs,
// because it is reset while the runs are still to be read.
common::Status merge_runs(const std::vector<RunResult>& runs, const std::vector<std::string>& names,
                          RunResult& merged) {
  if (runs.empty()) return common::Status::failure("no run to merge");
  const RunResult& first = runs[0];
  merged = RunResult();
  RunInfo& info = merged.info;
  // Copies what the merged run shares with the first, then clears the fields that are summed
  // below, so the first run is not counted twice.
  info = first.info;
  info.terminals = 0;
  info.part = info.parts = 0;
  info.merged_runs = 0;
  Summary& m = merged.summary;
  m.interval_s = first.summary.interval_s;
  m.start_unix_s = first.summary.start_unix_s;
  // Every run is checked before anything is summed, and the earliest start found here must be
  // final before offsets are computed from it.
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string why = difference(first.info, first.summary, runs[i].info, runs[i].summary);
    if (!why.empty()) {
      return common::Status::failure(names[i] + ": " + why + " as in " + names[0]);
    }
    m.start_unix_s = std::min(m.start_unix_s, runs[i].summary.start_unix_s);
  }
  size_t intervals = 0;
  std::vector<size_t> offsets;
  for (const RunResult& run : runs) {
    // How many intervals after the earliest run this one began, rounded to the nearest: with
    // intervals of 2 s, a start 4.0001 s later gives 2.00005 and so offset 2. It is never
    // negative, as the start subtracted is the minimum.
    double shift = (run.summary.start_unix_s - m.start_unix_s) / m.interval_s;
    offsets.push_back(static_cast<size_t>(std::llround(shift)));
    // The series reaches to the end of the run that finishes last: ten intervals at offset 0 and
    // ten at offset 2 make twelve.
    intervals = std::max(intervals, offsets.back() + run.summary.intervals.size());
  }
  m.intervals.assign(intervals, IntervalFigures());
  for (size_t i = 0; i < intervals; ++i) {
    m.intervals[i].from_s = static_cast<double>(i) * m.interval_s;
    // Each interval starts with no length and grows to that of the data put into it, so one that
    // no run covers stays empty.
    m.intervals[i].to_s = m.intervals[i].from_s;
  }
  for (size_t r = 0; r < runs.size(); ++r) {
    const Summary& s = runs[r].summary;
    info.terminals += runs[r].info.terminals;
    // A plain run has merged_runs 0 and counts as one; an already merged one brings its own
    // number, so merging a merge of 3 with a plain run gives 4.
    info.merged_runs += std::max(1, runs[r].info.merged_runs);
    info.duration_s = std::max(info.duration_s, runs[r].info.duration_s);
    // Rates are added because the runs are taken as drivers working side by side, not as one after
    // another.
    m.tpmC += s.tpmC;
    m.tpmTotal += s.tpmTotal;
    for (int t = 0; t < TX_TYPES; ++t) {
      m.tx[t].count += s.tx[t].count;
      m.tx[t].aborts += s.tx[t].aborts;
      m.tx[t].retries += s.tx[t].retries;
      m.tx[t].rollbacks += s.tx[t].rollbacks;
      m.tx[t].failed += s.tx[t].failed;
      m.tx[t].committed += s.tx[t].committed;
      m.tx[t].skipped += s.tx[t].skipped;
      m.histograms[t].add(s.histograms[t]);
    }
    m.failed_in_run += s.failed_in_run;
    // Keeps the smallest non-empty text, which is the earliest time when all runs write it in one
    // format that sorts by time. Runs without a start time are passed over.
    if (!runs[r].info.started_at.empty() &&
        (info.started_at.empty() || runs[r].info.started_at < info.started_at)) {
      info.started_at = runs[r].info.started_at;
    }
    for (const auto& [reply, count] : s.aborts_by_reply) m.aborts_by_reply[reply] += count;
    for (size_t i = 0; i < s.intervals.size(); ++i) {
      IntervalFigures& into = m.intervals[offsets[r] + i];
      const IntervalFigures& from = s.intervals[i];
      // Moves the interval's length to its new place: one from 18 to 19 s, put where the merged
      // interval begins at 22, ends at 23. The maximum keeps the longer end when another run fills
      // the whole interval.
      into.to_s = std::max(into.to_s,
                           from.to_s - from.from_s + into.from_s);  // a shorter last interval
      into.aborts += from.aborts;
      for (int t = 0; t < TX_TYPES; ++t) {
        into.counts[t] += from.counts[t];
        into.histograms[t].add(from.histograms[t]);
      }
    }
  }
  m.duration_s = info.duration_s;
  m.c_last = first.summary.c_last;
  // Only now are all histograms complete, so percentiles computed any earlier would miss the later
  // runs.
  for (int t = 0; t < TX_TYPES; ++t) m.tx[t].latency_ms = latency_of(m.histograms[t]);
  for (IntervalFigures& f : m.intervals) {
    LatencyHistogram all;
    for (int t = 0; t < TX_TYPES; ++t) {
      f.type_latency[t] = latency_of(f.histograms[t]);
      all.add(f.histograms[t]);
    }
    f.latency_ms = latency_of(all);
  }
  return common::Status();
}

}  // namespace tpcc
