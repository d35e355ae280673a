#!/bin/bash
# The layer check of the libraries: the project's own tree passes, and a tree with uses against the layers fails
# naming each of them (an upward include, a library of the same layer, an upward link) and nothing else.
# Usage: tst_layers.sh SOURCE_DIR
set -u
source_dir=$1
check=$source_dir/cmake/CheckLayers.cmake
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

if ! out=$(cmake -DSOURCE_DIR="$source_dir" -P "$check" 2>&1); then
    fail "the project's libraries break their layers:"; echo "$out"
fi

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/src/{core,documents,ui,orders}
printf '#include "core/money.h"\n#include "ui/messages.h"\n' > "$tree/src/core/money.h"
printf '#include "core/money.h"\n\n#include "reports/sheet.h"\n' > "$tree/src/documents/cashdoc.cpp"
printf 'velmora_library(velmora_ui)\n# velmora_app in a comment is no link\ntarget_link_libraries(velmora_ui PUBLIC velmora_data velmora_orders)\n' \
    > "$tree/src/ui/CMakeLists.txt"
printf '#include "catalogues/tov.h"\n#include "data/dm.h"\n#include <QString>\n' > "$tree/src/orders/zakaz.cpp"

if out=$(cmake -DSOURCE_DIR="$tree" -P "$check" 2>&1); then
    fail "a tree with uses against the layers passed"
fi
flat=$(echo "$out" | tr -s ' \n' ' ')
for expected in "src/core/money.h:2: core includes ui" \
                "src/documents/cashdoc.cpp:3: documents includes reports" \
                "src/ui/CMakeLists.txt:3: ui links orders"; do
    [[ $flat == *"$expected"* ]] || fail "not reported: $expected"
done
for unexpected in "money.h:1" "cashdoc.cpp:1" "CMakeLists.txt:2" "zakaz.cpp" "links data"; do
    [[ $flat != *"$unexpected"* ]] || fail "reported although allowed: $unexpected"
done
[ $failures -eq 0 ] || { echo "$out"; exit 1; }
echo "PASS"
