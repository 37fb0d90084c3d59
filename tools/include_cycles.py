#!/usr/bin/python3
"""Finds the include circles among the source files of src/.

A header and the files that implement it are one unit: a .cpp file belongs to the
header of its own stem in its folder (foo.cpp, foo_gui.cpp and foo_stubs_gui.cpp to
foo.h), else to the included header whose stem begins its own (main_window_print.cpp
to app/main_window.h, drawing_widget_paint.cpp to canvas/drawing_widget.h), else to
itself (then nothing includes it and it is on no circle). A unit depends
on every header any of its files includes with #include "...". The strongly connected
components of that graph are the circles; the largest is printed with its members.

Usage: tools/include_cycles.py [--all] [--why] [src folder]
  --all  print every circle of more than one unit, largest first
  --why  print, for each unit of the largest circle, the includes that keep it inside
"""
import os
import signal
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SUFFIXES = ('_stubs_gui', '_gui', '_stubs')


def read_includes(path):
    with open(path, encoding='utf-8', errors='replace') as f:
        return [m.group(1) for m in map(INCLUDE.match, f) if m]


def resolve(src, including_dir, name):
    for base in (src, including_dir):
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate):
            return os.path.relpath(candidate, src)
    return None


def own_header(src, rel, includes):
    folder, file = os.path.split(rel)
    stem = os.path.splitext(file)[0]
    stems = [stem] + [stem[:-len(s)] for s in SUFFIXES if stem.endswith(s)]
    for s in stems:
        header = os.path.join(folder, s + '.h')
        if os.path.isfile(os.path.join(src, header)):
            return header
    # A file implementing part of a class declared elsewhere names itself after that
    # header (main_window_print.cpp, drawing_widget_paint.cpp, dxf_export_survey.cpp).
    prefixed = [h for h in includes
                if stem.startswith(os.path.splitext(os.path.basename(h))[0] + '_')]
    if prefixed:
        return max(prefixed, key=lambda h: len(os.path.basename(h)))
    return rel


def build_graph(src):
    files = []
    for dirpath, _, names in os.walk(src):
        for n in names:
            if n.endswith(('.h', '.cpp')):
                files.append(os.path.relpath(os.path.join(dirpath, n), src))
    graph, reasons = {}, {}
    for rel in sorted(files):
        absdir = os.path.dirname(os.path.join(src, rel))
        includes = [r for r in (resolve(src, absdir, i) for i in read_includes(os.path.join(src, rel))) if r]
        unit = rel if rel.endswith('.h') else own_header(src, rel, includes)
        graph.setdefault(unit, set())
        for inc in includes:
            if inc != unit:
                graph[unit].add(inc)
                graph.setdefault(inc, set())
                reasons.setdefault((unit, inc), rel)
    return graph, reasons


def strongly_connected(graph):
    """Tarjan's algorithm without recursion."""
    index, low, on_stack, stack, result = {}, {}, set(), [], []
    counter = 0
    for root in sorted(graph):
        if root in index:
            continue
        work = [(root, iter(sorted(graph[root])))]
        index[root] = low[root] = counter
        counter += 1
        stack.append(root)
        on_stack.add(root)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(graph[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                result.append(sorted(component))
    return sorted(result, key=lambda c: (-len(c), c))


def main(argv):
    signal.signal(signal.SIGPIPE, signal.SIG_DFL)
    flags = {a for a in argv if a.startswith('--')}
    rest = [a for a in argv if not a.startswith('--')]
    src = rest[0] if rest else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
    graph, reasons = build_graph(src)
    circles = [c for c in strongly_connected(graph) if len(c) > 1]
    if not circles:
        print('no include circle')
        return 0
    print('units: %d, circles: %d, largest: %d' % (len(graph), len(circles), len(circles[0])))
    print('sizes:', ' '.join(str(len(c)) for c in circles))
    for circle in circles if '--all' in flags else circles[:1]:
        members = set(circle)
        print('\ncircle of %d:' % len(circle))
        for unit in circle:
            print('  ' + unit)
            if '--why' in flags:
                for inc in sorted(graph[unit] & members):
                    print('      -> %s (%s)' % (inc, reasons[(unit, inc)]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
