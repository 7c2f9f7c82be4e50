#!/usr/bin/env bash
# Rewrites the project's own includes, and those named for moc
# (Q_MOC_INCLUDE), to name their layer from the project root ("WinApi.h" ->
# "winfile/WinApi.h", "detail/LastError.h" -> "winfile/detail/LastError.h"),
# in every C++ file of the tree. A name is
# resolved as the compiler resolves it (the including file's folder, then the
# include folders), so only headers of winfile/, vcl/, components/ and app/
# change; helpers beside a test stay as they are. Running it again changes
# nothing.
#
# Afterwards the per-folder include directories are no longer needed:
#   sed -i '/# bare includes$/d' $(grep -rl --include=CMakeLists.txt '# bare includes$' .)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# Where bare names were found, in the order CMake passes them; the root first,
# so that a name already qualified resolves to itself.
search=(. winfile vcl components/FileOperation app/Unit1 app)

# resolve FILE NAME: prints the header NAME in FILE refers to, from the root.
resolve() {
    local base
    for base in "$(dirname "$1")" "${search[@]}"; do
        if [ -f "$base/$2" ]; then
            realpath --relative-to=. "$base/$2"
            return 0
        fi
    done
}

changed=()
while IFS= read -r -d '' file; do
    while IFS= read -r name; do
        target=$(resolve "$file" "$name")
        case $target in
        winfile/* | vcl/* | components/* | app/*) ;;
        *) continue ;;
        esac
        [ "$target" = "$name" ] && continue
        sed -i -E "s@^(\s*)(#include |Q_MOC_INCLUDE\()\"${name//./\\.}\"@\1\2\"$target\"@" "$file"
        changed+=("$file")
    done < <(sed -n -E 's/^\s*(#include |Q_MOC_INCLUDE\()"([^"]*)".*/\2/p' "$file" | sort -u)
done < <(find winfile vcl components app tests bench \( -name '*.cpp' -o -name '*.h' \) -print0)

# Longer names may now sort differently.
if [ ${#changed[@]} -gt 0 ]; then
    printf '%s\n' "${changed[@]}" | sort -u | xargs clang-format -i
fi
echo "qualified ${#changed[@]} includes"
