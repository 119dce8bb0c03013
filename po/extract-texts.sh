#!/bin/sh
# Extracts every translatable text of the files in po/POTFILES (C++ and GtkBuilder templates) into a
# message template.
#   po/extract-texts.sh <source dir> <output .pot>
set -eu
source_dir=$1
output=$2
# tr and N_ mark texts in C++; t is the one local helper of the mail errors, which choose English or the
# user's language; dgettext/dngettext are xgettext's own. In .ui files, translatable="yes" marks them.
exec xgettext --from-code=UTF-8 --directory="$source_dir" --files-from="$source_dir/po/POTFILES" \
  --output="$output" --package-name=trellisbay \
  --keyword=tr --keyword=N_ --keyword=t --add-comments=TRANSLATORS: --sort-by-file
