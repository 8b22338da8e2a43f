"""Builds the package's extension with the project's CMake, so that pip needs no network:
pip install --no-build-isolation ."""

import os
import pathlib
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.check_call([
            "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", "-DBRINDLEMOXIE_BUILD_TESTS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}"])
        jobs = os.environ.get("JOBS", str(min(os.cpu_count() or 1, 4)))
        subprocess.check_call(["cmake", "--build", str(build), "--target", "brindlemoxie_python",
                               "-j", jobs])
        target = pathlib.Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        built = build / "python" / "brindlemoxie"
        for library in built.glob("*.so"):
            shutil.copy2(library, target / library.name)


setup(ext_modules=[Extension("brindlemoxie._core", sources=[])],
      cmdclass={"build_ext": CMakeBuild},
      options={"build": {"build_base": "build-pip"}})
