#!/bin/sh
# The catalogues hold every text the sources mark for translation, each one
# translated: lupdate run over the sources into copies of the catalogues must
# add nothing that check_catalogues.py would call untranslated.
#   catalogues_current.sh LUPDATE SOURCE_ROOT
set -eu
lupdate=$1
root=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root"/resources/translations/vandrel_*.ts "$work"/
"$lupdate" -silent -no-obsolete -locations none -extensions cpp,h "$root/src" -ts "$work"/vandrel_*.ts
python3 "$root/tests/i18n/check_catalogues.py" "$work"
