// The clustering core's scan rules transcribed plainly (a linked list of active indices, one
// full scan per chain step): the reference that decides ties, for tests only.
#pragma once

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "hclust/condensed_matrix.h"
#include "hclust/dendrogram.h"

namespace reference {

// Clusters observations from a condensed distance matrix by scanning the active indices again for
// each step, and appends merges in the order found, not sorted by height. Both entry points use up
// the shared index list, and chain also overwrites distances, so an object serves one run.
// Distance comparisons are strict, so a tie stays with the candidate held first.
struct ScanRules {
    int n;
    std::vector<double> d;
    // Index n ends the list, hence n + 1 links.
    std::vector<int> forward;
    std::vector<int> backward;
    int head = 0;

    ScanRules(int n_, std::vector<double> matrix)
        : n(n_), d(std::move(matrix)), forward(n + 1), backward(n + 1) {
        for (int i = 0; i < n; ++i) {
            forward[i] = i + 1;
            backward[i + 1] = i;
        }
    }
    double& at(int i, int j) { return d[condensed_index(n, i, j)]; }
    // With n = 4, deactivate(2) sets forward[1] = 3 and backward[3] = 1. The matrix entries of i
    // stay readable, which the update in chain relies on.
    void deactivate(int i) {
        if (i == head) {
            head = forward[i];
        } else {
            forward[backward[i]] = forward[i];
            backward[forward[i]] = backward[i];
        }
        forward[i] = 0;
    }

    // Grows one tree from observation 0, which is never deactivated; dd[i] is the shortest
    // distance from i to that tree so far. Needs n >= 2, as the first step is appended
    // unconditionally.
    void single(cluster_result& steps) {
        std::vector<double> dd(n);
        int next = 1;
        double best = std::numeric_limits<double>::infinity();
        for (int i = 1; i < n; ++i) {
            dd[i] = at(0, i);
            if (dd[i] < best) {
                best = dd[i];
                next = i;
            }
        }
        steps.append(0, next, best);
        for (int s = 1; s < n - 1; ++s) {
            const int last = next;
            deactivate(last);
            next = forward[0];
            best = dd[next];
            for (int i = next; i < n; i = forward[i]) {
                if (i == last) continue;
                const double t = i < last ? at(i, last) : at(last, i);
                if (dd[i] > t) dd[i] = t;
                if (dd[i] < best) {
                    best = dd[i];
                    next = i;
                }
            }
            steps.append(last, next, best);
        }
    }

    void chain(bool average, cluster_result& steps) {
        std::vector<int> chain(n);
        std::vector<double> size(n, 1.0);
        int len = 0;
        for (int s = 0; s < n - 1; ++s) {
            int p;
            int q;
            double best;
            if (len <= 3) {
                p = head;
                chain[0] = p;
                len = 1;
                q = forward[p];
                best = at(p, q);
                for (int i = forward[q]; i < n; i = forward[i]) {
                    if (at(p, i) < best) {
                        best = at(p, i);
                        q = i;
                    }
                }
            } else {
                // The last merge used up the top two entries. From len = 5, len becomes 2, p =
                // chain[1] and q = chain[2], whose neighbours are scanned again. Three or fewer
                // entries leave no such pair, so the chain restarts at head.
                len -= 3;
                p = chain[len - 1];
                q = chain[len];
                best = at(std::min(p, q), std::max(p, q));
            }
            do {
                chain[len] = q;
                // best starts as the distance to q's predecessor p, so a tie keeps p and the chain
                // can end.
                for (int i = head; i < n; i = forward[i]) {
                    if (i == q) continue;
                    const double t = at(std::min(i, q), std::max(i, q));
                    if (t < best) {
                        best = t;
                        p = i;
                    }
                }
                q = p;
                p = chain[len];
                ++len;
            } while (q != chain[len - 2]);
            steps.append(p, q, best);
            if (p > q) std::swap(p, q);
            // Taken before size[q] grows: sizes 1 and 3 give weights 0.25 and 0.75, so distances 8
            // and 4 average to 5.
            const double wp = size[p] / (size[p] + size[q]);
            const double wq = size[q] / (size[p] + size[q]);
            size[q] += size[p];
            deactivate(p);
            for (int i = head; i < n; i = forward[i]) {
                if (i == q) continue;
                const double dp = at(std::min(i, p), std::max(i, p));
                double& dq = at(std::min(i, q), std::max(i, q));
                if (average) {
                    dq = dp * wp + dq * wq;
                } else if (dp > dq) {
                    dq = dp;
                }
            }
        }
    }
};

}  // namespace reference
