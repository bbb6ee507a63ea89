// Empty defaults of the hooks the operations call back. Board support and
// drivers override them with their own (strong) definitions.
#include "hal.h"

extern "C" {
__attribute__((weak)) void HAL_MspInit(void) {}
__attribute__((weak)) void HAL_UART_MspInit(UART_HandleTypeDef*) {}
__attribute__((weak)) void HAL_UART_RxCpltCallback(UART_HandleTypeDef*) {}
__attribute__((weak)) void HAL_TIM_Base_MspInit(TIM_HandleTypeDef*) {}
__attribute__((weak)) void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef*) {}
__attribute__((weak)) void HAL_SPI_MspInit(SPI_HandleTypeDef*) {}
}
