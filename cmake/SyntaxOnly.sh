#!/bin/sh
# Compiler launcher of the checks in TarvixSourcesAlone.cmake: runs the
# compile it is given for syntax only (the compiler still writes the
# dependency file the build tool reads) and leaves an empty object in place
# of the one asked for. A precompiled header is compiled as asked.
#   SyntaxOnly.sh <compiler> <arguments>... -o <object> -c <source>
object=
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then object=$argument; fi
  previous=$argument
done
case "$object" in
  *.gch|*.pch|"") exec "$@" ;;
esac
compiler=$1
shift
# Every argument but "-o <object>" and "-c".
for argument in "$@"; do
  shift
  if [ "$skip" = 1 ]; then skip=0; continue; fi
  case "$argument" in
    -o) skip=1 ;;
    -c) ;;
    *) set -- "$@" "$argument" ;;
  esac
done
"$compiler" -fsyntax-only "$@" || exit
: > "$object"
