#!/bin/sh
# Makes the Word 97 import's document fixtures, once; the files are committed, so the tests need
# no LibreOffice:
#   fields.doc   from the flat ODT source by LibreOffice (libreoffice-writer): a page number and
#                a date field of the picture dd.MM.yyyy.
#                soffice --headless --convert-to doc:"MS Word 97" fields.fodt
# Run from this folder.
set -e
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
out=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to 'doc:MS Word 97' \
    --outdir "$out" fields.fodt >/dev/null
mv "$out/fields.doc" fields.doc
rmdir "$out"
