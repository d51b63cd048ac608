"""NEAT neuroevolution: networks that grow by structural mutation, evolved by a C++ engine.

A tour::

    import cladogen

    CASES = [((0, 0), 0), ((0, 1), 1), ((1, 0), 1), ((1, 1), 0)]

    def fitness(net):
        error = 0.0
        for (a, b), target in CASES:
            net.reset()
            error += abs(target - net.activate([1.0, a, b])[0])  # input 0: the bias
        return (4 - error) ** 2

    population = cladogen.Population(3, 1, seed=1, bias=True, GenerationsToRun=300,
                                      AllowRecurrentLinks=False, ActivationIterations=0)
    result = population.run(fitness, target=15.0)
    result.champion.save("xor.cgen")

Population evolves, Network runs a genome, Genome is a copy of one (load reads one from a
file), and settings() lists every setting a Population takes.
"""

from ._cladogen import (
    CladogenError,
    Connection,
    GenerationRecord,
    Genome,
    Network,
    Node,
    Population,
    Result,
    Setting,
    __version__,
    load,
    settings,
)

__all__ = [
    "CladogenError",
    "Connection",
    "GenerationRecord",
    "Genome",
    "Network",
    "Node",
    "Population",
    "Result",
    "Setting",
    "load",
    "settings",
]

for _name in __all__:
    _item = globals()[_name]
    if getattr(_item, "__module__", None) == "cladogen._cladogen":
        try:
            _item.__module__ = "cladogen"
        except (AttributeError, TypeError):
            pass
del _name, _item
