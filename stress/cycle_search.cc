#include "stress/cycle_search.h"

#include <algorithm>
#include <cstdint>

namespace stress {

namespace {

constexpr uint32_t NONE = UINT32_MAX;
constexpr uint8_t DATA = WW | WR | RW;

// The graph in compressed rows, with the scratch arrays that repeated searches on parts of it
// share (each search resets only the entries it touched).
class Graph {
 public:
  Graph(size_t nodes, const std::vector<Edge>& edges) : edges_(edges) {
    offsets_.assign(nodes + 1, 0);
    for (const Edge& e : edges) ++offsets_[e.from + 1];
    for (size_t i = 0; i < nodes; ++i) offsets_[i + 1] += offsets_[i];
    out_.resize(edges.size());
    std::vector<uint32_t> at(offsets_.begin(), offsets_.end() - 1);
    for (uint32_t i = 0; i < edges.size(); ++i) out_[at[edges[i].from]++] = i;
    member_.assign(nodes, 0);
    component_.assign(nodes, NONE);
    index_.assign(nodes, NONE);
    low_.assign(nodes, 0);
    on_stack_.assign(nodes, 0);
    parent_.assign(nodes, NONE);
    seen_.assign(nodes, 0);
  }

  size_t nodes() const { return member_.size(); }
  bool has_edges(uint32_t node) const { return offsets_[node] != offsets_[node + 1]; }
  const Edge& edge(uint32_t i) const { return edges_[i]; }

  // Marks nodes as the part that later calls work in.
  void select(const std::vector<uint32_t>& nodes) {
    ++generation_;
    for (uint32_t n : nodes) member_[n] = generation_;
  }
  bool selected(uint32_t node) const { return member_[node] == generation_; }

  // The strongly connected components of the selected nodes over edges of mask: component(n)
  // numbers them in the order Tarjan completes them (a component reachable from another has the
  // lower number). Returns the components of more than one node.
  std::vector<std::vector<uint32_t>> components(const std::vector<uint32_t>& nodes, uint8_t mask);
  uint32_t component(uint32_t node) const { return component_[node]; }

  // The shortest path from `from` to `to` over edges of mask among the selected nodes, as edge
  // indexes; false when there is none or when budget (edges looked at, decreased) runs out first.
  bool path(uint32_t from, uint32_t to, uint8_t mask, size_t& budget, std::vector<uint32_t>& out);

  // Edge indexes leaving node.
  const uint32_t* out_begin(uint32_t node) const { return out_.data() + offsets_[node]; }
  const uint32_t* out_end(uint32_t node) const { return out_.data() + offsets_[node + 1]; }

 private:
  const std::vector<Edge>& edges_;
  std::vector<uint32_t> offsets_;
  std::vector<uint32_t> out_;
  std::vector<uint32_t> member_;
  uint32_t generation_ = 0;
  std::vector<uint32_t> component_, index_, low_;
  std::vector<uint8_t> on_stack_;
  std::vector<uint32_t> parent_;  // path: the edge that reached a node
  std::vector<uint32_t> seen_;    // path: the search that reached a node
  uint32_t search_ = 0;
};

std::vector<std::vector<uint32_t>> Graph::components(const std::vector<uint32_t>& nodes,
                                                     uint8_t mask) {
  for (uint32_t n : nodes) index_[n] = NONE, component_[n] = NONE, on_stack_[n] = 0;
  std::vector<std::vector<uint32_t>> found;
  std::vector<uint32_t> stack;
  struct Frame {
    uint32_t node;
    const uint32_t* next;
  };
  std::vector<Frame> calls;
  uint32_t counter = 0, numbered = 0;
  for (uint32_t root : nodes) {
    if (index_[root] != NONE) continue;
    calls.push_back({root, out_begin(root)});
    index_[root] = low_[root] = counter++;
    stack.push_back(root);
    on_stack_[root] = 1;
    while (!calls.empty()) {
      Frame& frame = calls.back();
      uint32_t v = frame.node;
      if (frame.next != out_end(v)) {
        const Edge& e = edges_[*frame.next++];
        if (!(e.type & mask) || !selected(e.to)) continue;
        uint32_t w = e.to;
        if (index_[w] == NONE) {
          index_[w] = low_[w] = counter++;
          stack.push_back(w);
          on_stack_[w] = 1;
          calls.push_back({w, out_begin(w)});
        } else if (on_stack_[w]) {
          low_[v] = std::min(low_[v], index_[w]);
        }
        continue;
      }
      calls.pop_back();
      if (!calls.empty()) {
        uint32_t u = calls.back().node;
        low_[u] = std::min(low_[u], low_[v]);
      }
      if (low_[v] != index_[v]) continue;
      std::vector<uint32_t> part;
      uint32_t w;
      do {
        w = stack.back();
        stack.pop_back();
        on_stack_[w] = 0;
        component_[w] = numbered;
        part.push_back(w);
      } while (w != v);
      ++numbered;
      if (part.size() > 1) found.push_back(std::move(part));
    }
  }
  return found;
}

bool Graph::path(uint32_t from, uint32_t to, uint8_t mask, size_t& budget,
                 std::vector<uint32_t>& out) {
  ++search_;
  std::vector<uint32_t> queue{from};
  seen_[from] = search_;
  parent_[from] = NONE;
  for (size_t head = 0; head < queue.size(); ++head) {
    uint32_t v = queue[head];
    if (v == to) {
      out.clear();
      for (uint32_t n = to; parent_[n] != NONE; n = edges_[parent_[n]].from) {
        out.push_back(parent_[n]);
      }
      std::reverse(out.begin(), out.end());
      return true;
    }
    for (const uint32_t* i = out_begin(v); i != out_end(v); ++i) {
      if (budget == 0) return false;
      --budget;
      const Edge& e = edges_[*i];
      if (!(e.type & mask) || !selected(e.to) || seen_[e.to] == search_) continue;
      seen_[e.to] = search_;
      parent_[e.to] = *i;
      queue.push_back(e.to);
    }
  }
  return false;
}

// A cycle over edges of mask among the selected nodes, if there is one: an edge inside a
// component of that mask closed by the shortest path back. Linear in the part's size.
bool cycle_over(Graph& graph, const std::vector<uint32_t>& nodes, uint8_t mask,
                std::vector<uint32_t>& cycle) {
  std::vector<std::vector<uint32_t>> parts = graph.components(nodes, mask);
  if (parts.empty()) return false;
  uint32_t u = parts[0][0];
  for (const uint32_t* i = graph.out_begin(u); i != graph.out_end(u); ++i) {
    const Edge& e = graph.edge(*i);
    if (!(e.type & mask) || !graph.selected(e.to) || graph.component(e.to) != graph.component(u)) {
      continue;
    }
    size_t unlimited = SIZE_MAX;
    std::vector<uint32_t> back;
    if (!graph.path(e.to, u, mask, unlimited, back)) return false;
    cycle.assign(1, *i);
    cycle.insert(cycle.end(), back.begin(), back.end());
    return true;
  }
  return false;
}

// A cycle of one read-write edge and a path of base edges back, within budget. components must
// hold the components over base of the selected nodes (from cycle_over), which rule out the edges
// whose path back cannot exist.
bool single_rw_cycle(Graph& graph, const std::vector<uint32_t>& nodes, uint8_t base, size_t& budget,
                     bool& cut, std::vector<uint32_t>& cycle) {
  for (uint32_t u : nodes) {
    for (const uint32_t* i = graph.out_begin(u); i != graph.out_end(u); ++i) {
      const Edge& e = graph.edge(*i);
      if (e.type != RW || !graph.selected(e.to)) continue;
      if (graph.component(u) > graph.component(e.to)) continue;  // no base path e.to -> u
      std::vector<uint32_t> back;
      if (graph.path(e.to, u, base, budget, back)) {
        cycle.assign(1, *i);
        cycle.insert(cycle.end(), back.begin(), back.end());
        return true;
      }
      if (budget == 0) {
        cut = true;
        return false;
      }
    }
  }
  return false;
}

// The most severe cycle of one component: without real-time edges first, G0, G1c, G-single, G2;
// then the same with them.
Anomaly classify(const History& history, Graph& graph, const std::vector<uint32_t>& nodes,
                 size_t budget) {
  graph.select(nodes);
  std::vector<uint32_t> cycle;
  bool cut = false;
  for (uint8_t extra : {uint8_t{0}, uint8_t{RT}}) {
    if (cycle_over(graph, nodes, WW | extra, cycle)) break;
    if (cycle_over(graph, nodes, WW | WR | extra, cycle)) break;
    if (!cut && single_rw_cycle(graph, nodes, WW | WR | extra, budget, cut, cycle)) break;
    if (cycle_over(graph, nodes, DATA | extra, cycle)) break;
  }
  Anomaly anomaly;
  anomaly.component_size = nodes.size();
  anomaly.search_cut = cut;
  size_t rw = 0;
  bool wr = false;
  // Starts the cycle at the transaction of lowest id.
  size_t first = 0;
  for (size_t i = 0; i < cycle.size(); ++i) {
    const Edge& e = graph.edge(cycle[i]);
    rw += e.type == RW;
    wr = wr || e.type == WR;
    anomaly.realtime = anomaly.realtime || e.type == RT;
    if (history.transactions[e.from].id < history.transactions[graph.edge(cycle[first]).from].id) {
      first = i;
    }
  }
  std::rotate(cycle.begin(), cycle.begin() + static_cast<std::ptrdiff_t>(first), cycle.end());
  for (uint32_t i : cycle) {
    anomaly.cycle.push_back(graph.edge(i));
    anomaly.transactions.push_back(graph.edge(i).from);
  }
  anomaly.anomaly_class = rw == 0   ? (wr ? AnomalyClass::G1C : AnomalyClass::G0)
                          : rw == 1 ? AnomalyClass::G_SINGLE
                                    : AnomalyClass::G2_ITEM;
  return anomaly;
}

}  // namespace

std::vector<Anomaly> find_cycle_anomalies(const History& history, const std::vector<Edge>& edges,
                                          size_t budget, size_t& components) {
  Graph graph(history.transactions.size(), edges);
  std::vector<uint32_t> all;
  for (uint32_t n = 0; n < graph.nodes(); ++n) {
    if (graph.has_edges(n)) all.push_back(n);
  }
  graph.select(all);
  std::vector<std::vector<uint32_t>> parts = graph.components(all, DATA | RT);
  for (std::vector<uint32_t>& part : parts) {
    std::sort(part.begin(), part.end(), [&](uint32_t a, uint32_t b) {
      return history.transactions[a].id < history.transactions[b].id;
    });
  }
  std::sort(parts.begin(), parts.end(), [&](const auto& a, const auto& b) {
    return history.transactions[a[0]].id < history.transactions[b[0]].id;
  });
  components = parts.size();
  std::vector<Anomaly> anomalies;
  for (const std::vector<uint32_t>& part : parts) {
    anomalies.push_back(classify(history, graph, part, budget));
  }
  return anomalies;
}

}  // namespace stress
