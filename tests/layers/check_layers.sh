#!/usr/bin/env bash
# Checks the #include lines of the source tree against the order of its
# folders: check_layers.sh ROOT LAYERS_FILE. The layers file names one folder
# a line, lowest first ('#' starts a comment). A file in a listed folder may
# include files of its own folder and of folders listed before it; an
# include of a folder listed after it, or a circle of folders including
# each other, fails the check. So does a circle of files anywhere under
# ROOT (build folders aside): a header and its source file count as one
# file (x.h and x.cpp), so x.cpp including y.h while y.cpp or y.h includes
# x.h is a circle.
# Of a listed folder, the other folders may include only the files at its
# top: a folder inside it that is not listed itself (a backend of the
# platform layer) is included from elsewhere only by the files named for it
# on an "entry FILE FOLDER..." line of the layers file (the programs' entry
# files, which make the machine). Files outside the listed folders (tests)
# are not checked for this.
# Exits 0 when all is in order, 1 otherwise, with every fault on standard
# output.
set -euo pipefail
root="$1"
layers_file="$2"

declare -A rank=()
declare -A entry=()  # "file folder": the file may include the inner folder
entries=()
folders=()
n=0
while IFS= read -r line || [[ -n "$line" ]]; do
  line="${line%%#*}"
  read -r -a words <<<"$line"
  if [[ "${words[0]:-}" == entry ]]; then
    if ((${#words[@]} < 3)); then
      echo "layers: an entry line names no file and folder: $line"
      exit 1
    fi
    for inner in "${words[@]:2}"; do
      entry["${words[1]} ${inner%/}"]=1
      entries+=("${words[1]} ${inner%/}")
    done
    continue
  fi
  line="${line//[[:space:]]/}"
  [[ -z "$line" ]] && continue
  line="${line%/}"
  if [[ -n "${rank[$line]+set}" ]]; then
    echo "layers: $line is listed twice in $layers_file"
    exit 1
  fi
  rank[$line]=$n
  folders+=("$line")
  n=$((n + 1))
done < "$layers_file"
if ((n == 0)); then
  echo "layers: no folders in $layers_file"
  exit 1
fi

# The listed folder a path lies in (the longest listed prefix), or "".
folder_of() {
  local path="$1" best="" f
  for f in "${folders[@]}"; do
    if [[ "$path" == "$f/"* && ${#f} -gt ${#best} ]]; then best="$f"; fi
  done
  printf '%s' "$best"
}

faults=0
for pair in "${entries[@]}"; do
  file="${pair% *}" inner="${pair#* }"
  [[ -f "$root/$file" ]] || { echo "layers: the entry file $file is not a file"; faults=1; }
  [[ -d "$root/$inner" ]] || { echo "layers: $inner, named for $file, is not a folder"; faults=1; }
done
edges=""
for f in "${folders[@]}"; do
  [[ -d "$root/$f" ]] || { echo "layers: $f is listed but is not a folder"; faults=1; continue; }
  while IFS= read -r -d '' file; do
    relative="${file#"$root"/}"
    from="$(folder_of "$relative")"
    [[ "$from" == "$f" ]] || continue  # a file of a deeper listed folder
    while IFS= read -r included; do
      to="$(folder_of "$included")"
      [[ -z "$to" || "$to" == "$from" ]] && continue
      edges+="$from $to"$'\n'
      inner="$(dirname "$included")"
      if [[ "$inner" != "$to" && -z "${entry["$relative $inner"]+set}" ]]; then
        echo "layers: $relative includes $included, from $inner inside $to, which only its entry files may include"
        faults=1
      fi
      if ((rank[$to] > rank[$from])); then
        echo "layers: $relative includes $included, from $to, which lies above $from"
        faults=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done < <(find "$root/$f" -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
done

# A circle among the folders, found on the include graph itself.
if [[ -n "$edges" ]]; then
  loops="$(printf '%s' "$edges" | sort -u | tsort 2>&1 > /dev/null || true)"
  if [[ -n "$loops" ]]; then
    echo "layers: folders include each other in a circle:"
    printf '%s\n' "$loops" | sed 's/^/  /'
    faults=1
  fi
fi

# A circle among the files, a header and its source file taken as one: an
# include names a file from ROOT or from the including file's folder.
file_edges=""
while IFS= read -r -d '' file; do
  relative="${file#"$root"/}"
  from="${relative%.*}"
  while IFS= read -r included; do
    if [[ -f "$root/$included" ]]; then
      to="${included%.*}"
    elif [[ -f "$(dirname "$file")/$included" ]]; then
      to="$(dirname "$relative")/${included%.*}"
    else
      continue
    fi
    [[ "$to" == "$from" ]] || file_edges+="$from $to"$'\n'
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$root" -mindepth 1 \( -name 'build*' -o -name '.*' \) -prune -o -type f \( -name '*.h' -o -name '*.cpp' \) -print0 | sort -z)
if [[ -n "$file_edges" ]]; then
  loops="$(printf '%s' "$file_edges" | sort -u | tsort 2>&1 > /dev/null || true)"
  if [[ -n "$loops" ]]; then
    echo "layers: files include each other in a circle:"
    printf '%s\n' "$loops" | sed 's/^/  /'
    faults=1
  fi
fi

if ((faults == 0)); then
  echo "layers: ${#folders[@]} folders in order, no circle of files"
fi
exit "$faults"
