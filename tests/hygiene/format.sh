# Every tracked C++ file is formatted as .clang-format says. $1 is the source folder.
set -euo pipefail
cd "$1"
if ! command -v clang-format >/dev/null || ! command -v git >/dev/null; then
    echo "SKIP: clang-format or git is not installed (scripts/install-deps.sh test)"
    exit 77
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    echo "SKIP: not a git checkout, so there is no list of tracked files"
    exit 77
fi
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
[[ ${#files[@]} -gt 0 ]] || { echo "FAIL: no C++ files found"; exit 1; }
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "FAIL: run clang-format -i on the files above"
    exit 1
fi
echo "${#files[@]} files formatted"
