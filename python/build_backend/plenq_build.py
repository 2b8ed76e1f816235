"""Build backend of the Python package plenq (PEP 517), standard library only.

The compiled module plenq._plenq is built by CMake from the project's sources, the whole
library linked into it, so that the wheel depends on nothing but the interpreter. The wheel
holds python/plenq/ (the Python files, the stubs, py.typed) and the module.

Settings (``--config-settings`` / ``-C``, or the environment variable in brackets):
  build-dir=PATH      CMake's build folder, kept for the next build [PLENQ_BUILD_DIR];
                      by default a temporary folder
  cmake-args=ARGS     more arguments of the CMake configuration, split as a shell does
CMAKE_BUILD_PARALLEL_LEVEL sets the number of compile jobs (default: one per processor).
"""

import base64
import hashlib
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

_ROOT = os.getcwd()
_PACKAGE_FILES = re.compile(r"^(?:[A-Za-z_][A-Za-z0-9_]*\.pyi?|py\.typed)$")


def _project():
    """The plain string values of [project] in pyproject.toml and the version of CMakeLists.txt."""
    values = {}
    section = None
    with open(os.path.join(_ROOT, "pyproject.toml"), encoding="utf-8") as f:
        for line in f:
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]").strip()
            elif section == "project":
                match = re.match(r'^([A-Za-z0-9_-]+)\s*=\s*"([^"]*)"\s*(?:#.*)?$', line)
                if match:
                    values[match.group(1)] = match.group(2)
    with open(os.path.join(_ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(plenq_zorvik\s+VERSION\s+([0-9.]+)", f.read())
    if not match:
        raise RuntimeError("CMakeLists.txt: no project(plenq_zorvik VERSION ...)")
    values["version"] = match.group(1)
    return values


def _metadata():
    project = _project()
    lines = [
        "Metadata-Version: 2.1",
        f"Name: {project['name']}",
        f"Version: {project['version']}",
        f"Summary: {project['description']}",
        f"License: {project['license']}",
        f"Requires-Python: {project['requires-python']}",
    ]
    readme = project.get("readme")
    body = ""
    if readme:
        lines.append("Description-Content-Type: text/markdown")
        with open(os.path.join(_ROOT, readme), encoding="utf-8") as f:
            body = "\n" + f.read()
    return project, "\n".join(lines) + "\n" + body


def _tag():
    version = f"{sys.version_info.major}{sys.version_info.minor}"
    abi = f"cp{version}{getattr(sys, 'abiflags', '')}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"cp{version}", abi, platform


def _setting(config_settings, name, variable=None):
    value = (config_settings or {}).get(name)
    if value is None and variable:
        value = os.environ.get(variable)
    return value or None


def _run(command):
    print("plenq_build:", " ".join(shlex.quote(str(c)) for c in command), flush=True)
    subprocess.run(command, check=True)


def _build_module(build_dir, config_settings):
    """Builds plenq._plenq in build_dir; returns the folder holding the package files."""
    command = [
        "cmake", "-S", _ROOT, "-B", build_dir, "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython3_EXECUTABLE={sys.executable}",
        # A user's compiler may warn where the project's does not.
        "-DPLENQ_WERROR=OFF", "-DPLENQ_PYTHON_REQUIRED=ON",
    ]
    # The tool's folder stays in: the module shares its file handling.
    command += ["-DBUILD_SHARED_LIBS=OFF", "-DPLENQ_BUILD_TESTS=OFF", "-DPLENQ_INSTALL=OFF",
                "-DPLENQ_BUILD_PYTHON=ON"]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build_dir, "CMakeCache.txt")):
        command += ["-G", "Ninja"]
    command += shlex.split(_setting(config_settings, "cmake-args") or "")
    _run(command)
    build = ["cmake", "--build", build_dir, "--target", "plenq_python"]
    if "CMAKE_BUILD_PARALLEL_LEVEL" not in os.environ:
        build.append(f"-j{os.cpu_count() or 1}")
    _run(build)
    return os.path.join(build_dir, "python", "plenq")


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(path, files):
    """Writes the wheel at path from (name in the wheel, bytes) pairs; adds RECORD."""
    record = []
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data in files:
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
            info.external_attr = (0o755 if name.endswith(".so") else 0o644) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            record.append(_record_line(name, data))
        dist_info = next(n.split("/")[0] for n, _ in files if ".dist-info/" in n)
        record_name = f"{dist_info}/RECORD"
        record.append(f"{record_name},,")
        wheel.writestr(zipfile.ZipInfo(record_name, date_time=(2020, 1, 1, 0, 0, 0)),
                       "\n".join(record) + "\n")


def _dist_info(project, metadata, tag):
    name = f"{project['name']}-{project['version']}.dist-info"
    wheel = (
        "Wheel-Version: 1.0\n"
        "Generator: plenq_build\n"
        "Root-Is-Purelib: false\n"
        f"Tag: {tag}\n"
    )
    with open(os.path.join(_ROOT, "LICENSE"), "rb") as f:
        licence = f.read()
    return name, [
        (f"{name}/METADATA", metadata.encode()),
        (f"{name}/WHEEL", wheel.encode()),
        (f"{name}/LICENSE", licence),
    ]


# The hooks of PEP 517.

def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    project, metadata = _metadata()
    name, files = _dist_info(project, metadata, "-".join(_tag()))
    for file_name, data in files:
        path = os.path.join(metadata_directory, file_name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    return name


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    project, metadata = _metadata()
    python, abi, platform = _tag()
    build_dir = _setting(config_settings, "build-dir", "PLENQ_BUILD_DIR")
    temporary = None
    if build_dir is None:
        temporary = tempfile.mkdtemp(prefix="plenq-wheel-")
        build_dir = temporary
    try:
        package = _build_module(os.path.abspath(build_dir), config_settings)
        suffix = sysconfig.get_config_var("EXT_SUFFIX")
        files = []
        for name in sorted(os.listdir(package)):
            # Only this interpreter's module: the build folder may hold others'.
            if _PACKAGE_FILES.match(name) or name == "_plenq" + suffix:
                with open(os.path.join(package, name), "rb") as f:
                    files.append((f"plenq/{name}", f.read()))
        if not any(name.endswith(suffix) for name, _ in files):
            raise RuntimeError(f"the build made no plenq/_plenq{suffix}")
        _, info = _dist_info(project, metadata, f"{python}-{abi}-{platform}")
        wheel_name = f"{project['name']}-{project['version']}-{python}-{abi}-{platform}.whl"
        _write_wheel(os.path.join(wheel_directory, wheel_name), files + info)
        return wheel_name
    finally:
        if temporary:
            shutil.rmtree(temporary, ignore_errors=True)


def build_sdist(sdist_directory, config_settings=None):
    """The project's sources as git has them (or the tree without build folders)."""
    project, metadata = _metadata()
    base = f"{project['name']}-{project['version']}"
    try:
        listed = subprocess.run(["git", "ls-files", "-z"], cwd=_ROOT, check=True,
                                capture_output=True).stdout.decode().split("\0")
        names = [n for n in listed if n and os.path.isfile(os.path.join(_ROOT, n))]
    except (OSError, subprocess.CalledProcessError):
        names = []
        for folder, dirs, files in os.walk(_ROOT):
            dirs[:] = [d for d in dirs if not d.startswith(("build", ".git", "dist"))]
            names += [os.path.relpath(os.path.join(folder, f), _ROOT) for f in files]
    path = os.path.join(sdist_directory, base + ".tar.gz")
    with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for name in sorted(names):
            sdist.add(os.path.join(_ROOT, name), f"{base}/{name}", recursive=False)
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        data = metadata.encode()
        info.size = len(data)
        info.mode = 0o644
        sdist.addfile(info, io.BytesIO(data))
    return base + ".tar.gz"
