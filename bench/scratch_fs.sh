# Sourced by the benchmark scripts: describes the file system a run writes
# to, since the time of syncing many small files depends on it more than on
# the program (ext4's journal commits are the bound on a fast machine).
# describe_fs DIR prints, for instance, "ext4 on loop0, 64 MiB journal".
#
# A loop file system made for these runs (to choose its journal) grows its
# sparse image with every run, as ext4 spreads new files over all of it: keep
# the image small (`mkfs.ext4 -J size=1024` gives a 1 GiB journal on 24 GiB)
# and run `fstrim` on it after each script, or the host's disk fills up.

describe_fs() {
  local dir=$1 type dev name info per_txn block discard=""
  # Mounted with `discard`, a file system tells the device of every block a
  # replaced file frees, at once and one file at a time: both programs then
  # wait for the device (a few ms per file without a journal).
  case ",$(findmnt -no OPTIONS -T "$dir" 2>/dev/null)," in
    *,discard,*) discard=", mounted with discard" ;;
  esac
  type=$(df -PT "$dir" 2>/dev/null | awk 'NR == 2 {print $2}')
  [ -n "$type" ] || type=unknown
  dev=$(stat -c '%Hd:%Ld' "$dir" 2>/dev/null || true)
  name=$(basename "$(readlink -f "/sys/dev/block/$dev" 2>/dev/null)" 2>/dev/null || true)
  if [ -z "$name" ] || [ "$name" = "$dev" ]; then
    echo "$type$discard"
    return
  fi
  # jbd2 names a journal after its device and inode (8 for ext4's own); its
  # first line ends in the most blocks one transaction may hold, a third of
  # the journal.
  info=$(ls -d /proc/fs/jbd2/"$name"-* 2>/dev/null | head -1)
  if [ -n "$info" ] && [ -r "$info/info" ]; then
    per_txn=$(head -1 "$info/info" | sed -n 's/.*each up to \([0-9]*\) blocks.*/\1/p')
    block=$(stat -f -c %S "$dir")
    if [ -n "$per_txn" ]; then
      echo "$type on $name, $(((per_txn * 3 * block + 524288) / 1048576)) MiB journal$discard"
      return
    fi
  fi
  case "$type" in
    ext3 | ext4) echo "$type on $name, no journal$discard" ;;
    *) echo "$type on $name$discard" ;;
  esac
}
