// Start-up of the toolkit: the gene pool and the sigmoid as transfer function 0. Every program
// calls this before it creates a population; calling it again changes nothing.
#pragma once

namespace cladogen {

void InitializeToolkit();

} // namespace cladogen
