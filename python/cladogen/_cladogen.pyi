import os
from typing import Any, Callable, Iterable, NamedTuple, Optional, Sequence, Union, overload

__version__: str

PathLike = Union[str, os.PathLike[str]]

class CladogenError(RuntimeError): ...

class Node(NamedTuple):
    id: int
    kind: str  # "input", "bias", "output" or "hidden"
    function: str
    position: float

class Connection(NamedTuple):
    innovation: int
    tail: int
    head: int
    weight: float
    enabled: bool
    delay: int

class GenerationRecord(NamedTuple):
    run: int
    generation: int
    best: float
    average: float
    best_size: int
    average_size: float
    species: int
    threshold: float
    evaluations: int
    seconds: float

class Setting(NamedTuple):
    name: str
    type: str
    range: str
    default: Union[int, float, bool, str]
    description: str

class Network:
    """A neural network of a genome, ready to run."""

    @property
    def input_count(self) -> int: ...
    @property
    def output_count(self) -> int: ...
    @property
    def iterations(self) -> int: ...
    def activate(self, inputs: Sequence[float]) -> list[float]:
        """Sets the inputs, runs the network and returns its outputs (a numpy array for one)."""
    def activate_many(self, rows: Iterable[Sequence[float]], *, reset: bool = False) -> list[list[float]]:
        """Runs each input row in turn without holding the GIL (a 2-D numpy array gives one back)."""
    def reset(self) -> None:
        """Puts every hidden and output value (and delay line) back to rest."""
    def genome(self) -> Genome:
        """A copy of the genes this network runs."""

class Genome:
    """A genotype: node and connection genes with their fitness; a copy of no population."""

    @property
    def fitness(self) -> float: ...
    @property
    def nodes(self) -> tuple[Node, ...]: ...
    @property
    def connections(self) -> tuple[Connection, ...]: ...
    @property
    def input_count(self) -> int: ...
    @property
    def output_count(self) -> int: ...
    @property
    def size(self) -> int: ...
    def network(self, iterations: Optional[int] = None) -> Network:
        """A network with genes of its own, at rest."""
    def save(self, path: PathLike) -> None:
        """Writes a .cgen record or a .TALMO file, by the extension."""
    @overload
    def to_svg(self, path: None = None, *, width: int = 400, height: int = 300, node_numbers: bool = False,
               connection_numbers: bool = False) -> str: ...
    @overload
    def to_svg(self, path: PathLike, *, width: int = 400, height: int = 300, node_numbers: bool = False,
               connection_numbers: bool = False) -> None: ...
    @overload
    def to_dot(self, path: None = None, *, name: str = "champion") -> str: ...
    @overload
    def to_dot(self, path: PathLike, *, name: str = "champion") -> None: ...
    def text(self) -> str:
        """The genotype's text listing."""
    def code(self) -> str:
        """A procedure computing the network with its weights fixed."""
    def record(self) -> str:
        """The lossless .cgen record as text."""

class Result:
    """What Population.run returns."""

    @property
    def won(self) -> bool: ...
    @property
    def finished(self) -> bool: ...
    @property
    def generations(self) -> int: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def champion(self) -> Optional[Genome]: ...
    @property
    def history(self) -> list[GenerationRecord]: ...
    @property
    def population(self) -> Population: ...

Fitness = Callable[[Network], float]
BatchFitness = Callable[[list[Network]], Sequence[float]]
Reporter = Callable[[GenerationRecord], Any]

class Population:
    """A population of genomes evolved by NEAT."""

    def __init__(self, inputs: int, outputs: int, seed: Optional[int] = None, *, bias: bool = False,
                 **settings: Union[int, float, bool, str]) -> None: ...
    def run(self, fitness: Union[Fitness, BatchFitness], generations: Optional[int] = None, *,
            target: Optional[float] = None, threads: int = 1, batch: bool = False,
            reporters: Union[Reporter, Iterable[Reporter]] = (), checkpoint: Optional[PathLike] = None,
            checkpoint_every: int = 1) -> Result:
        """Evolves until the run ends or `generations` more generations are done."""
    @staticmethod
    def resume(path: PathLike, fitness: Union[Fitness, BatchFitness], generations: Optional[int] = None, *,
               threads: int = 1, batch: bool = False, reporters: Union[Reporter, Iterable[Reporter]] = (),
               checkpoint: Optional[PathLike] = None, checkpoint_every: int = 1) -> Result:
        """Continues the run checkpointed in path exactly."""
    @staticmethod
    def restore(path: PathLike) -> Population:
        """The population of a checkpoint; its next run() continues the checkpointed run."""
    def save(self, path: PathLike) -> None: ...
    def save_history(self, path: PathLike) -> None: ...
    def report(self) -> str:
        """The monitor's report of the series, as the programs print it."""
    def set(self, **settings: Union[int, float, bool, str]) -> None: ...
    def get(self, name: str) -> Union[int, float, bool, str]: ...
    @property
    def settings(self) -> dict[str, Union[int, float, bool, str]]: ...
    @property
    def seed(self) -> int: ...
    @property
    def inputs(self) -> int: ...
    @property
    def outputs(self) -> int: ...
    @property
    def bias(self) -> bool: ...
    @property
    def generation(self) -> int: ...
    @property
    def run_index(self) -> int: ...
    @property
    def evaluations(self) -> int: ...
    @property
    def running(self) -> bool: ...
    @property
    def species(self) -> int: ...
    @property
    def champion(self) -> Optional[Genome]: ...
    @property
    def genomes(self) -> list[Genome]: ...
    @property
    def history(self) -> list[GenerationRecord]: ...

def load(path: PathLike) -> Genome:
    """Reads a genome from a .cgen or .TALMO file."""

def settings() -> list[Setting]:
    """Every published setting."""
