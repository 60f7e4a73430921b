"""Remote control of Korvel and its stack files, with stack data as numpy arrays."""
from ._korpy import *  # noqa: F401,F403
from ._korpy import __all__  # noqa: F401
