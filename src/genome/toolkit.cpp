/*
 * Prepares the process-wide state in a fixed order, gene pool first, and looks before it
 * registers.
 */
#include "genome/toolkit.h"

#include "genome/cache_handler.h"
#include "genome/transfer_function.h"

namespace cladogen {

void InitializeToolkit()
{
    CacheHandler();
    TTransferFunctionList* list = TransferFunctionList();
    // The registry creates itself with a sigmoid, so this registers one only after the entry was
    // deleted or the list was reset. Without the lookup, registering the taken name would fail.
    if (!list || list->IndexOf("Sigmoid") < 0)
        RegisterTransferFunction("Main", "Sigmoid", std::make_unique<TTransferFunctionSigmoid>());
}

} // namespace cladogen
