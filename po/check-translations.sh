#!/bin/sh
# Fails when a text cannot reach the German catalogue or has no German translation:
#  - a file that marks texts (tr, N_, gettext, translatable="yes") is missing from po/POTFILES,
#    or po/POTFILES names a file that is gone;
#  - a text extracted from those files is untranslated or fuzzy in po/de.po once merged.
#   po/check-translations.sh <source dir> <work dir>
set -eu
source_dir=$1
work=$2
mkdir -p "$work"
status=0

listed="$work/listed"
marking="$work/marking"
grep -v '^#' "$source_dir/po/POTFILES" | sed '/^$/d' | sort >"$listed"
(cd "$source_dir" && grep -rlE \
  '\b(tr|N_|t)\($|\b(tr|N_|t)\(\s*"|\bd?n?gettext\([A-Z_]+,|translatable="yes"' \
  --include='*.cpp' --include='*.h' --include='*.ui' platform model mail web app ui main resources \
  2>/dev/null || true) | sort >"$marking"
missing=$(comm -13 "$listed" "$marking")
if [ -n "$missing" ]; then
  echo "These files mark texts for translation but are not listed in po/POTFILES:"
  printf "%s\n" "$missing" | sed 's/^/  /'
  status=1
fi
while read -r file; do
  if [ ! -f "$source_dir/$file" ]; then
    echo "po/POTFILES names a file that does not exist: $file"
    status=1
  fi
done <"$listed"
[ $status -eq 0 ] || exit $status

"$source_dir/po/extract-texts.sh" "$source_dir" "$work/trellisbay.pot"
msgmerge --quiet --no-fuzzy-matching "$source_dir/po/de.po" "$work/trellisbay.pot" -o "$work/de.po"
untranslated=$(msgattrib --untranslated --no-obsolete "$work/de.po")
fuzzy=$(msgattrib --only-fuzzy --no-obsolete "$work/de.po")
if [ -n "$untranslated" ]; then
  echo "Texts without a German translation in po/de.po (run the update-po target, then translate):"
  printf "%s\n" "$untranslated" | sed "1,/^$/d"
  status=1
fi
if [ -n "$fuzzy" ]; then
  echo "Fuzzy German translations in po/de.po (check them and remove the fuzzy mark):"
  printf "%s\n" "$fuzzy" | sed "1,/^$/d"
  status=1
fi
[ $status -eq 0 ] && echo "every text of po/POTFILES has a German translation"
exit $status
