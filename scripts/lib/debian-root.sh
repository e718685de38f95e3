# Minimal Debian roots of other releases than this machine's, for trying the program as it builds
# and installs there (sourced, not run; needs root). Made with debootstrap from the Debian archive
# apt is configured with here, and cached outside the repository, so that only the first run
# downloads a system:
#   $ONDRAVELT_DEBIAN_ROOTS/RELEASE.tar   the minimal system as debootstrap left it, apt's lists
#                                        fetched (made again whenever it is missing)
#   $ONDRAVELT_DEBIAN_ROOTS/RELEASE-dev/  a root made from it that keeps what was installed into it
#   $ONDRAVELT_DEBIAN_ROOTS/apt-RELEASE/  the packages apt downloaded for that release, shared by
#                                        every root of it
#   debian_root_tarball trixie            the tarball's path, made when missing
#   debian_root_fresh trixie DIR          a clean minimal root in DIR
#   debian_root_dev trixie                the lasting root's path, made when missing
#   debian_root_run DIR COMMAND...        COMMAND inside the root, as root (debian_root_exec: in
#                                        place of the calling shell)
# Runs inside a root see this machine's /dev, /proc, /sys, /tmp (X and sound sockets, test
# folders), the current folder (the repository) and the folders in the array debian_root_binds, at
# the same paths as here (none with blanks); the mounts live in a private mount namespace and go
# with the command.

: "${ONDRAVELT_DEBIAN_ROOTS:=/var/cache/ondravelt/debian-roots}"
debian_root_binds=()

debian_root_log() { printf '%s\n' "$*" >&2; }

# The Debian mirror apt uses here: the first source whose suite is a release, not its security.
debian_root_mirror() {
  local uri
  uri=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null |
    awk '/^URIs:/ {u=$2} /^Suites:/ && u != "" && u !~ /security/ {print u; exit}')
  [ -n "$uri" ] || uri=$(grep -hE '^deb[[:space:]]' /etc/apt/sources.list 2>/dev/null |
    awk '$0 !~ /security/ {for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) {print $i; exit}}')
  echo "${uri:-http://deb.debian.org/debian}"
}

# A root's apt as a user's would be set up: the release, its updates and its security fixes, with
# no recommended packages (as scripts/install-deps installs) and no services started by packages.
debian_root_configure() {
  local dir=$1 release=$2 mirror security
  mirror=$(debian_root_mirror)
  security=${mirror%/debian}/debian-security
  cat >"$dir/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb $security $release-security main
EOF
  cat >"$dir/etc/apt/apt.conf.d/90ondravelt" <<'EOF'
APT::Install-Recommends "false";
Acquire::Languages "none";
Acquire::GzipIndexes "true";
EOF
  printf '#!/bin/sh\nexit 101\n' >"$dir/usr/sbin/policy-rc.d"
  chmod 755 "$dir/usr/sbin/policy-rc.d"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

debian_root_tarball() {
  local release=$1 tarball dir status=0
  tarball=$ONDRAVELT_DEBIAN_ROOTS/$release.tar
  [ -s "$tarball" ] && { echo "$tarball"; return 0; }
  command -v debootstrap >/dev/null || { debian_root_log "debootstrap is not installed"; return 1; }
  mkdir -p "$ONDRAVELT_DEBIAN_ROOTS"
  dir=$(mktemp -d "$ONDRAVELT_DEBIAN_ROOTS/.$release.XXXXXX")
  debian_root_log "Making a minimal Debian $release root with debootstrap (once; a few minutes)"
  debootstrap --variant=minbase --keyring=/usr/share/keyrings/debian-archive-keyring.gpg \
    "$release" "$dir" "$(debian_root_mirror)" >"$dir.log" 2>&1 || status=$?
  if [ $status -eq 0 ]; then
    debian_root_configure "$dir" "$release"
    debian_root_run "$dir" apt-get update -qq >>"$dir.log" 2>&1 || status=$?
  fi
  if [ $status -eq 0 ]; then
    rm -rf "$dir/var/cache/apt/archives/"*.deb
    chmod 755 "$dir"  # made by mktemp, for root only
    tar -C "$dir" -cf "$tarball.part" . && mv "$tarball.part" "$tarball" || status=$?
  fi
  [ $status -eq 0 ] || { debian_root_log "making the $release root failed:"; tail -n 20 "$dir.log" >&2; }
  rm -rf "$dir" "$dir.log" "$tarball.part"
  [ $status -eq 0 ] && echo "$tarball"
}

debian_root_fresh() {
  local release=$1 dir=$2 tarball
  tarball=$(debian_root_tarball "$release") || return 1
  rm -rf "$dir" && mkdir -p "$dir" && tar -C "$dir" -xf "$tarball" && chmod 755 "$dir" && mkdir -p "$dir/.ondravelt" &&
    echo "$release" >"$dir/.ondravelt/release"
}

# One process at a time makes a root: a second waits for the first and then uses its work.
debian_root_dev() {
  local release=$1 dir
  dir=$ONDRAVELT_DEBIAN_ROOTS/$release-dev
  mkdir -p "$ONDRAVELT_DEBIAN_ROOTS"
  (
    flock 8
    [ -x "$dir/usr/bin/apt-get" ] && exit 0
    debian_root_fresh "$release" "$dir.part" && rm -rf "$dir" && mv "$dir.part" "$dir"
  ) 8>"$ONDRAVELT_DEBIAN_ROOTS/.$release-dev.lock" || return 1
  echo "$dir"
}

# In place of the calling shell: the command keeps its process id (a test finds the program's
# windows by it).
debian_root_exec() {
  local dir=$1 release apt_cache; shift
  release=$(cat "$dir/.ondravelt/release" 2>/dev/null || sed -n 's/^VERSION_CODENAME=//p' "$dir/etc/os-release")
  apt_cache=$ONDRAVELT_DEBIAN_ROOTS/apt-$release
  local bind
  for bind in "$PWD" "${debian_root_binds[@]}"; do mkdir -p "$dir$bind"; done
  mkdir -p "$apt_cache/partial"
  cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
  # The root's /tmp is this machine's: the X server's socket and the tests' folders are there.
  exec unshare --mount --propagation private -- sh -c '
    dir=$1 apt_cache=$2 binds=$3; shift 3
    mount --rbind /dev "$dir/dev" && mount --rbind /sys "$dir/sys" && mount -t proc proc "$dir/proc" &&
      mount --bind /tmp "$dir/tmp" && mount --bind "$apt_cache" "$dir/var/cache/apt/archives" || exit 1
    for b in $binds; do mount --bind "$b" "$dir$b" || exit 1; done
    exec chroot "$dir" /usr/bin/env -C "$PWD" "$@"' sh "$dir" "$apt_cache" \
    "$PWD ${debian_root_binds[*]}" "$@"
}
debian_root_run() { (debian_root_exec "$@"); }
