#!/bin/sh
# pch_sum.sh <source root> <compile command...>
# Runs a compile. When it makes a precompiled header, writes beside it <header>.sum: a digest of
# what the header was made from (the command with the source root left out, and the path and
# contents of every file it read), which the compiler cache hashes in its place
# (CCACHE_PCH_EXTSUM). clang writes the absolute paths of the checkout into the precompiled
# header, so its bytes differ from checkout to checkout although it means the same: without the
# digest no source that uses it would ever be taken from the cache in another checkout.
root=$1
shift
out=
depfile=
previous=
for argument; do
    case $previous in
    -o) out=$argument ;;
    -MF) depfile=$argument ;;
    esac
    previous=$argument
done
case $out in
*.pch) rm -f "$out.sum" ;;
*) exec "$@" ;;
esac
"$@" || exit
[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0
{
    for argument; do
        printf '%s\n' "$argument"
    done | sed "s|$root|<root>|g"
    # The dependency file: "<target>: <file> <file> \" lines.
    sed -e 's/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | grep -v '^$' | while read -r file; do
        printf '%s\n' "$file" | sed "s|$root|<root>|g"
        cat "$file" || echo "unreadable"
    done
} | sha256sum > "$out.sum.new" && mv "$out.sum.new" "$out.sum"
