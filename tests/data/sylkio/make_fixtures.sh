#!/bin/sh
# Makes the SYLK import's fixtures, once; the files are committed, so the tests need neither
# LibreOffice nor Gnumeric:
#   cells-libreoffice.slk  from the flat ODS source by LibreOffice (libreoffice-calc):
#                          soffice --headless --convert-to slk cells.fods
#   cells-gnumeric.slk     from the same source by Gnumeric's converter (gnumeric), which reads
#                          it as an OpenDocument file that LibreOffice packs first:
#                          ssconvert cells.ods cells-gnumeric.slk
#   *.csv                  Gnumeric's reading of each SYLK file, as comma-separated values,
#                          which the tests compare the imported cells with. Gnumeric reads
#                          LibreOffice's UTF-8 file as ISO 8859-1; turning its reading back to
#                          those bytes gives the file's own characters.
# Run from this folder.
set -e
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
out=$(mktemp -d)
soffice -env:UserInstallation=file://"$profile" --headless --convert-to slk \
    --outdir "$out" cells.fods >/dev/null
mv "$out/cells.slk" cells-libreoffice.slk
soffice -env:UserInstallation=file://"$profile" --headless --convert-to ods \
    --outdir "$out" cells.fods >/dev/null
ssconvert -T Gnumeric_sylk:sylk "$out/cells.ods" cells-gnumeric.slk 2>/dev/null
rm -r "$out"
for f in cells-libreoffice cells-gnumeric; do
    ssconvert -T Gnumeric_stf:stf_csv "$f.slk" "$f.csv" 2>/dev/null
done
iconv -f UTF-8 -t ISO-8859-1 cells-libreoffice.csv > "$profile/cells.csv"
mv "$profile/cells.csv" cells-libreoffice.csv
