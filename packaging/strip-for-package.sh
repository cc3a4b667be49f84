#!/bin/sh
# strip as Debian's dh_strip does for a package: debugging symbols and the
# compiler's .comment and .note sections go. CPack calls it in place of strip
# (CPACK_STRIP_FILES) with the file to strip as the last argument.
exec strip --remove-section=.comment --remove-section=.note --strip-unneeded "$@"
