// The data of a global array of two or three dimensions: its rows from
// nested lists, laid out behind the indirection vectors that lead to them.

#include <map>
#include <vector>

#include "script/Declarations.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

// A sub-array: its sub-arrays, or on the last dimension its cells.
struct Node {
    std::vector<Node> Children;
    std::vector<std::int64_t> Cells;
};

Node ReadLevel(int level, int dimensions, const std::array<std::int64_t, 3>& sizes, bool packed, std::uint32_t tag,
               const NameValueList* rowFields) {
    Node node;
    CompilerState& cs = state();
    if (level == dimensions - 1) {
        const std::size_t start = cs.LiteralQueue.size();
        parse_initialiser(sizes[static_cast<std::size_t>(level)], true, packed, tag, rowFields);
        node.Cells.assign(cs.LiteralQueue.begin() + static_cast<std::ptrdiff_t>(start), cs.LiteralQueue.end());
        cs.LiteralQueue.resize(start);
        return node;
    }
    if (require_token('[') == 0) return node;
    do {
        node.Children.push_back(ReadLevel(level + 1, dimensions, sizes, packed, tag, rowFields));
    } while (accept_token(',') == 1);
    require_token(']');
    return node;
}

// The sizes the lists give: a declared size holds them (errors 52 and 18),
// an open one takes their count, or on the last dimension their common
// length (0 when the rows differ).
void FitSizes(std::vector<Node*> level, int dimensions, std::array<std::int64_t, 3>& sizes, bool initialised) {
    for (int d = 0; d < dimensions; ++d) {
        std::int64_t& size = sizes[static_cast<std::size_t>(d)];
        std::vector<Node*> next;
        if (d < dimensions - 1) {
            for (Node* n : level) {
                const auto count = static_cast<std::int64_t>(n->Children.size());
                if (size == 0) size = count;
                if (count < size && initialised) report_message(52);
                if (count > size) {
                    report_message(18);
                    n->Children.resize(static_cast<std::size_t>(size));
                }
                while (static_cast<std::int64_t>(n->Children.size()) < size) n->Children.emplace_back();
                for (Node& c : n->Children) next.push_back(&c);
            }
            level = std::move(next);
            continue;
        }
        if (size == 0) {
            std::int64_t common = -1;
            for (const Node* n : level) {
                const auto length = static_cast<std::int64_t>(n->Cells.size());
                common = common < 0 || common == length ? length : 0;
            }
            size = common > 0 ? common : 0;
        }
        for (Node* n : level) {
            if (size > 0) n->Cells.resize(static_cast<std::size_t>(size), 0);
        }
    }
}

// Every sub-array after the vectors of the levels above it, breadth first;
// a vector cell holds the byte offset from itself to its sub-array.
std::vector<std::int64_t> LayOut(const Node& root, int dimensions) {
    std::map<const Node*, std::int64_t> start;
    std::vector<const Node*> level{&root};
    std::int64_t position = 0;
    std::vector<const Node*> inner;
    for (int d = 0; d < dimensions - 1; ++d) {
        std::vector<const Node*> next;
        for (const Node* n : level) {
            start[n] = position;
            position += static_cast<std::int64_t>(n->Children.size());
            inner.push_back(n);
            for (const Node& c : n->Children) next.push_back(&c);
        }
        level = std::move(next);
    }
    for (const Node* row : level) {
        start[row] = position;
        position += static_cast<std::int64_t>(row->Cells.size());
    }
    std::vector<std::int64_t> cells(static_cast<std::size_t>(position), 0);
    const int c = state().Options.CellSize;
    for (const Node* n : inner) {
        for (std::size_t k = 0; k < n->Children.size(); ++k) {
            const std::int64_t at = start[n] + static_cast<std::int64_t>(k);
            cells[static_cast<std::size_t>(at)] = (start[&n->Children[k]] - at) * c;
        }
    }
    for (const Node* row : level) {
        std::copy(row->Cells.begin(), row->Cells.end(), cells.begin() + static_cast<std::ptrdiff_t>(start[row]));
    }
    return cells;
}

}  // namespace

std::int64_t array_cells(const symbol_record& array) {
    std::int64_t total = 0;
    std::int64_t count = 1;
    for (const symbol_record* d = &array; d != nullptr; d = next_dimension(*d)) {
        count *= d->Dimension;
        total += count;
    }
    return total;
}

std::vector<std::int64_t> parse_array_data(int dimensions, std::array<std::int64_t, 3>& sizes, bool packed,
                                           std::uint32_t tag, bool initialised, const NameValueList* rowFields) {
    Node root;
    if (initialised) {
        root = ReadLevel(0, dimensions, sizes, packed, tag, rowFields);
    } else {
        for (int d = 0; d < dimensions; ++d) {
            if (sizes[static_cast<std::size_t>(d)] == 0) {
                report_message(9);
                sizes[static_cast<std::size_t>(d)] = 1;
            }
        }
    }
    // The rows of all dimensions together, before any is made.
    std::int64_t total = 0;
    std::int64_t count = 1;
    for (int d = 0; d < dimensions; ++d) {
        const std::int64_t size = std::max<std::int64_t>(sizes[static_cast<std::size_t>(d)], 1);
        count = too_large(count) || too_large(size) ? -1 : count * size;
        total = count < 0 || too_large(total) ? -1 : total + count;
    }
    if (too_large(total)) {
        // One cell in each dimension stands in.
        report_message(9);
        sizes.fill(1);
        root = Node{};
        initialised = false;
    }
    FitSizes({&root}, dimensions, sizes, initialised);
    return LayOut(root, dimensions);
}

}  // namespace ksc
