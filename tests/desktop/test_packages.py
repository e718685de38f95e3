"""The packages as users get them. The Debian package: linted (lintian, desktop-file-validate,
appstreamcli), installed with dpkg into a private root that holds a copy of this machine's package
database, so that its dependencies and file conflicts are checked against what is installed here
while nothing lands in /usr and a copy the developer installed stays untouched; the installed
program runs on a virtual desktop with the tests' tone, and the package is removed: nothing may
be left but the user's files. The Windows zip: exactly its three files, the exe the one that was
tested. Both must carry the build's version.

The .deb is --deb, or made here with cpack in the build folder (--build-dir); the zip is --zip
with --exe, or made with cpack in $ONDRAVELT_WINDOWS_BUILD_DIR; without either the zip's tests
are not collected."""

import glob
import os
import re
import shutil
import subprocess
import tempfile

import pytest

from harness.desktops import Openbox

pytestmark = pytest.mark.packages

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
# Lintian's tags that have to stay, each with the reason: none (lintian_kept adds the one that
# depends on the metadata).
LINTIAN_KEPT = {}


def run(argv, check=True, **kwargs):
    """A command's result, its output and errors as text together."""
    done = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          text=True, **kwargs)
    if check and done.returncode != 0:
        raise AssertionError(f"{' '.join(argv)}: exit status {done.returncode}\n{done.stdout}")
    return done


def output(argv, **kwargs):
    return run(argv, **kwargs).stdout


# ---------------------------------------------------------------- what is tested


@pytest.fixture(scope="module")
def work(request):
    """The module's working folder (the private root, what is unpacked); kept with the artefacts
    when a test failed."""
    path = tempfile.mkdtemp(prefix="ondravelt-packages.")
    failed_before = request.session.testsfailed
    yield path
    if request.session.testsfailed > failed_before:
        kept = os.path.join(request.config.getoption("--artefacts"), os.path.basename(path))
        shutil.move(path, kept)
        print(f"\nthe packages' working folder: {kept}")
    else:
        shutil.rmtree(path, ignore_errors=True)


@pytest.fixture(scope="module")
def build_dir(pytestconfig):
    return pytestconfig.getoption("--build-dir")


@pytest.fixture(scope="module")
def version(build_dir):
    """The project's version, as the build folder's CMake cache has it."""
    cache = os.path.join(build_dir, "CMakeCache.txt")
    with open(cache) as lines:
        for line in lines:
            if line.startswith("CMAKE_PROJECT_VERSION:STATIC="):
                return line.strip().split("=", 1)[1]
    pytest.fail(f"no project version in {cache}", pytrace=False)


def cpack(folder, generator):
    """The packages folder emptied and made again by cpack (a package of an earlier version must
    not be taken for this one)."""
    shutil.rmtree(os.path.join(folder, "packages"), ignore_errors=True)
    run(["cpack", "-G", generator], cwd=folder)


@pytest.fixture(scope="module")
def deb(pytestconfig, build_dir, version):
    given = pytestconfig.getoption("--deb")
    if given:
        path = os.path.abspath(given)
    else:
        run(["cmake", "--build", build_dir, "-j", os.environ.get("JOBS", "2")])
        cpack(build_dir, "DEB")
        path = os.path.join(build_dir, "packages", f"ondravelt_{version}_amd64.deb")
    assert os.path.isfile(path), f"no package at {path}"
    return path


def control_field(deb, name):
    return output(["dpkg-deb", "-f", deb, name]).strip()


def depends(deb):
    """The Depends field as its groups of alternatives: [["fonts-a", "fonts-b"], ["libc6"], ...],
    package names without their versions."""
    return [[re.sub(r"\s*\(.*\)", "", alt).strip() for alt in group.split("|")]
            for group in control_field(deb, "Depends").split(",")]


@pytest.fixture(scope="module")
def unpacked(deb, work):
    path = os.path.join(work, "unpacked")
    run(["dpkg-deb", "-x", deb, path])
    return path


def metainfo_of(folder):
    found = glob.glob(os.path.join(folder, "usr", "share", "metainfo", "*.metainfo.xml"))
    assert len(found) == 1, f"one AppStream metadata file in the package, found {found}"
    return found[0]


# ---------------------------------------------------------------- the package as a file


def without_root_note(text):
    # Root runs here; lintian only warns about that.
    return "\n".join(line for line in text.splitlines() if "running with root privileges" not in line)


def test_lintian_finds_no_errors(deb):
    done = run(["lintian", "--fail-on", "error", deb], check=False)
    assert done.returncode == 0, f"lintian without errors (status {done.returncode}):\n{without_root_note(done.stdout)}"


def lintian_kept(unpacked):
    kept = dict(LINTIAN_KEPT)
    # Lintian runs appstreamcli too, and AppStream 1.0 (Debian 13) fails metadata that names no
    # homepage: while none is set, that one complaint is left to the metadata's own test, which
    # lets url-homepage-missing through and nothing else.
    with open(metainfo_of(unpacked)) as metainfo:
        if '<url type="homepage">' not in metainfo.read():
            kept["appstream-metadata-validation-failed"] = "no homepage set (AppStream 1.0: url-homepage-missing)"
    return kept


def test_lintian_pedantic_gives_no_tags(deb, unpacked):
    """Debian's stricter look, informational and pedantic tags too (among them the program's
    hardening: bind-now, fortified calls; and its stripping): none may be left. A tag that has to
    stay goes into LINTIAN_KEPT, with the reason."""
    log = without_root_note(run(["lintian", "-I", "--pedantic", deb], check=False).stdout)
    tags = set(re.findall(r"^[EWIPXO]: ondravelt[^:]*: ([a-z0-9+.-]+)", log, re.M))
    unexplained = sorted(tags - set(lintian_kept(unpacked)))
    assert not unexplained, f"no tags from lintian -I --pedantic; got {unexplained}:\n{log}"


@pytest.mark.parametrize("field, expected", [("Package", "ondravelt"), ("Version", "the build's"),
                                             ("Architecture", "amd64")], ids=["Package", "Version", "Architecture"])
def test_control_field(deb, version, field, expected):
    expected = version if expected == "the build's" else expected
    assert control_field(deb, field) == expected


def test_depends_names_japanese_fonts_in_the_archive(deb):
    """The menu, the captions and the help are Japanese: the package names the fonts that show
    them, each a package that this release's archive has (a font dropped from Debian would leave
    the dependency to the others)."""
    fonts = next((group for group in depends(deb) if any(p.startswith("fonts-") for p in group)), None)
    assert fonts, f"Depends names a Japanese font; got {control_field(deb, 'Depends')}"
    missing = [font for font in fonts
               if not re.search(r"Candidate: [^(\s]", output(["apt-cache", "policy", font], check=False))]
    assert not missing, f"every font of {fonts} in the archive; not there: {missing}"


def library_path(name):
    """Where the dynamic linker finds a 64-bit library by its soname."""
    for line in output(["ldconfig", "-p"]).splitlines():
        fields = line.split()
        if fields and fields[0] == name and "x86-64" in line:
            return fields[-1]
    return None


def owner(path):
    for candidate in (os.path.realpath(path), path):
        done = run(["dpkg", "-S", candidate], check=False)
        if done.returncode == 0:
            return done.stdout.split(":")[0]
    return None


def test_depends_follows_the_linked_libraries(deb, unpacked):
    """Every library the program links or opens is one the package depends on: the list comes
    from the binary, and the one it opens itself when it reads levels through the PulseAudio
    protocol (audio/pulse/pulse_library.h), which dpkg-shlibdeps cannot see."""
    dynamic = output(["objdump", "-p", os.path.join(unpacked, "usr", "bin", "ondravelt")])
    needed = re.findall(r"^\s*NEEDED\s+(\S+)", dynamic, re.M)
    assert needed, "the program links libraries"
    needed.append("libpulse.so.0")
    named = {p for group in depends(deb) for p in group}
    missing = []
    for lib in needed:
        path = library_path(lib)
        package = owner(path) if path else None
        if package not in named:
            missing.append(f"{lib} from {package or '?'}")
    assert not missing, f"Depends names the package of every linked library; missing: {missing} " \
                        f"(Depends: {control_field(deb, 'Depends')})"


# ---------------------------------------------------------------- installed into a private root


class Root:
    """A private root for dpkg holding this machine's package database, without its triggers (the
    packages whose triggers would fire, such as the icon cache's, are not in the root to run them)."""

    def __init__(self, path):
        self.path = path
        self.admin = os.path.join(path, "var", "lib", "dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(self.admin, sub))
        shutil.copy("/var/lib/dpkg/status", self.admin)
        open(os.path.join(self.admin, "available"), "w").close()
        for name in ("diversions", "statoverride"):
            if os.path.isfile(f"/var/lib/dpkg/{name}"):
                shutil.copy(f"/var/lib/dpkg/{name}", self.admin)
        for listed in glob.glob("/var/lib/dpkg/info/*.list"):
            shutil.copy(listed, os.path.join(self.admin, "info"))
        self.user_home = os.path.join(path, "home", "user")

    def dpkg(self, *args, check=False):
        return run(["dpkg", f"--root={self.path}", *args], check=check)

    def status(self):
        return subprocess.run(["dpkg-query", f"--admindir={self.admin}", "-W", "-f=${Status}", "ondravelt"],
                              stdin=subprocess.DEVNULL, capture_output=True, text=True).stdout

    def file(self, path):
        return os.path.join(self.path, path.lstrip("/"))

    def files(self):
        """Every file in the root but the package database, as /paths: {path: content}."""
        found = {}
        for folder, _, names in os.walk(self.path):
            if folder == self.admin or folder.startswith(self.admin + os.sep):
                continue
            for name in names:
                path = os.path.join(folder, name)
                if os.path.islink(path):
                    found["/" + os.path.relpath(path, self.path)] = ("link", os.readlink(path))
                    continue
                with open(path, "rb") as content:
                    found["/" + os.path.relpath(path, self.path)] = content.read()
        return found


@pytest.fixture(scope="module")
def root(work):
    return Root(os.path.join(work, "root"))


@pytest.fixture(scope="module")
def installed(root, deb):
    """The package installed into the root with dpkg -i (a failure fails every test that needs it)."""
    done = root.dpkg("-i", deb)
    assert done.returncode == 0, f"dpkg -i succeeds:\n{done.stdout}"
    return root


def test_install(installed):
    assert installed.status() == "install ok installed"
    listed = installed.dpkg("-L", "ondravelt", check=True).stdout.split()
    absent = [path for path in listed if not os.path.lexists(installed.file(path))]
    assert not absent, f"every listed file installed; missing: {absent}"
    assert os.access(installed.file("/usr/bin/ondravelt"), os.X_OK), "the program at /usr/bin/ondravelt"


def test_installed_version(installed, version):
    out = output([installed.file("/usr/bin/ondravelt"), "--version"], env={**os.environ, "LANG": "C.UTF-8"})
    assert out.splitlines()[0] == f"ondravelt {version}"


@pytest.fixture(scope="module")
def meter_binary(installed):
    """What the module's meters run: the installed program."""
    return installed.file("/usr/bin/ondravelt")


# One desktop is enough: what is tested here is the package, not the desktop.
@pytest.mark.needs(name=Openbox.name)
def test_installed_program_runs(start_meter, installed):
    meter = start_meter(home=installed.user_home)
    assert meter.tray_point()
    meter.wait_needles(50, 20, timeout=15)
    meter.open_menu_on_dial()
    meter.choose("x")
    assert meter.wait_exit(10, "the meter ended after the exit item") == 0, "exit status 0 after the exit item"
    assert os.path.getsize(meter.ini) > 0, "the settings file written at exit"


def test_desktop_entry(installed):
    entry = installed.file("/usr/share/applications/ondravelt.desktop")
    run(["desktop-file-validate", entry])
    with open(entry) as lines:
        fields = dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)
    program = fields.get("Exec", "").split(" ")[0]
    assert os.access(installed.file(f"/usr/bin/{program}"), os.X_OK), \
        f"Exec runs the installed program, got {fields.get('Exec')!r}"
    assert fields.get("Icon") == "ondravelt"


@pytest.mark.parametrize("size", ICON_SIZES)
def test_icon(installed, size):
    icon = installed.file(f"/usr/share/icons/hicolor/{size}x{size}/apps/ondravelt.png")
    assert os.path.isfile(icon), f"the icon at {size} x {size}"
    assert f"PNG image data, {size} x {size}," in output(["file", icon])


def test_appstream_metadata(installed):
    """appstreamcli validate passes; AppStream 1.0 warns when there is no homepage (status 3). The
    project has no web site: only while the metadata names none (no ONDRAVELT_HOMEPAGE) is that
    one warning let through, and no other."""
    metainfo = metainfo_of(installed.path)
    with open(metainfo) as xml:
        text = xml.read()
    done = run(["appstreamcli", "validate", "--no-net", metainfo], check=False)
    complaints = re.findall(r"^[EW]: .*", done.stdout, re.M)
    homepage_missing_only = (done.returncode == 3 and '<url type="homepage">' not in text and len(complaints) == 1
                             and re.match(r"W: .*: url-homepage-missing", complaints[0]))
    assert done.returncode == 0 or homepage_missing_only, \
        f"appstreamcli validate --no-net passes (status {done.returncode}):\n{done.stdout}"
    assert '<launchable type="desktop-id">ondravelt.desktop</launchable>' in text, "the metadata launches the menu entry"


def test_man_page(installed, version):
    page = installed.file("/usr/share/man/man1/ondravelt.1.gz")
    assert os.path.isfile(page), "the man page installed"
    done = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", page], capture_output=True, text=True,
                          env={**os.environ, "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    assert done.returncode == 0 and not done.stderr, f"no warnings from man: {done.stderr}"
    header = output(["zcat", page]).splitlines()[0]
    assert f"ondravelt {version}" in header, f"its header names version {version}: {header}"


def test_remove_leaves_only_the_users_files(installed):
    """dpkg -r: the package forgotten, or known as not installed (it has no config files to keep),
    and nothing left in the root but what the user had in their home, as it was (the program run
    above left its settings file there)."""
    users = {path: content for path, content in installed.files().items() if path.startswith("/home/")}
    installed.dpkg("-r", "ondravelt", check=True)
    left = installed.files()
    extra = sorted(set(left) - set(users))
    assert not extra, f"no files of the package left: {extra}"
    assert left == users, "the user's files kept as they were"
    assert installed.status() in ("", "unknown ok not-installed"), f"not installed after removal: {installed.status()!r}"


# ---------------------------------------------------------------- the Windows zip


@pytest.fixture(scope="module")
def windows_zip(pytestconfig, version, work):
    """(the zip, the exe that was tested, the zip unpacked)."""
    zip_path, exe = pytestconfig.getoption("--zip"), pytestconfig.getoption("--exe")
    if zip_path:
        assert exe, "--zip needs --exe: the program the zip must hold"
        zip_path, exe = os.path.abspath(zip_path), os.path.abspath(exe)
    else:
        build = os.environ["ONDRAVELT_WINDOWS_BUILD_DIR"]
        cpack(build, "ZIP")
        zip_path = os.path.join(build, "packages", f"Ondravelt-{version}-windows-x64.zip")
        exe = os.path.join(build, "app", "windows", "Ondravelt.exe")
    unzipped = os.path.join(work, "zip")
    run(["unzip", "-q", zip_path, "-d", unzipped])
    return zip_path, exe, unzipped


@pytest.mark.windows_zip
def test_zip_holds_exactly_the_exe_readme_and_licence(windows_zip):
    zip_path, exe, unzipped = windows_zip
    names = sorted(output(["unzip", "-Z1", zip_path]).split())
    assert names == ["LICENSE.txt", "Ondravelt.exe", "README.txt"], "exactly the exe, the README and the licence"
    with open(os.path.join(unzipped, "Ondravelt.exe"), "rb") as packed, open(exe, "rb") as tested:
        assert packed.read() == tested.read(), "the exe is the one that was tested"
    with open(os.path.join(unzipped, "LICENSE.txt"), "rb") as packed, open(os.path.join(ROOT, "LICENSE"), "rb") as licence:
        assert packed.read().replace(b"\r", b"") == licence.read(), "the licence is LICENSE"


README_PARTS = ("【起動方法】", "【設定ファイル】", "【アンインストール方法】", "How to run it", "Where the settings file goes",
                "How to remove it", "Ondravelt.ini")


@pytest.mark.windows_zip
def test_zip_readme(windows_zip, version):
    with open(os.path.join(windows_zip[2], "README.txt"), "rb") as readme:
        raw = readme.read()
    lines = raw.split(b"\r\n")
    assert lines[-1] == b"" and not any(b"\n" in line or b"\r" in line for line in lines), "CRLF line ends only"
    text = raw.decode("utf-8")
    assert f"Ondravelt {version} " in lines[0].decode("utf-8"), f"its first line names version {version}: {lines[0]!r}"
    missing = [part for part in README_PARTS if part not in text]
    assert not missing, f"README.txt says {missing}"


@pytest.mark.windows_zip
@pytest.mark.parametrize("key", ["ProductVersion", "FileVersion"])
def test_exe_version_block(windows_zip, version, key):
    """The exe's version block, read from its UTF-16 strings: the package's version."""
    strings = output(["strings", "-el", windows_zip[1]]).splitlines()
    found = [strings[i + 1] for i, s in enumerate(strings[:-1]) if s == key]
    assert found == [f"{version}.0"]
