/*
 * HAL_TIM_Base_Init calls the MspInit hook for TIM3's clock and interrupt, so counting starts
 * afterwards; each update then passes through the HAL handler to the callback.
 */
#include "timer.h"

extern "C" {

TIM_HandleTypeDef TIM3_Handler;

// Period = (psc + 1) * (arr + 1) / 200 MHz (the APB1 timer clock).
void TIM3_Init(u16 arr, u16 psc) {
  // For example, psc 19999 and arr 9999 give 20000 * 10000 / 200 MHz = 1 s.
  TIM3_Handler.Instance = TIM3;
  TIM3_Handler.Init.Prescaler = psc;
  TIM3_Handler.Init.CounterMode = TIM_COUNTERMODE_UP;
  TIM3_Handler.Init.Period = arr;
  TIM3_Handler.Init.ClockDivision = TIM_CLOCKDIVISION_DIV1;
  (void)HAL_TIM_Base_Init(&TIM3_Handler);
  (void)HAL_TIM_Base_Start_IT(&TIM3_Handler);
}

void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim) {
  if (htim->Instance != TIM3) return;
  RCC_EnableAPB1L(RCC_APB1LENR_TIM3EN);
  HAL_NVIC_SetPriority(TIM3_IRQn, 1, 3);
  HAL_NVIC_EnableIRQ(TIM3_IRQn);
}

void TIM3_IRQHandler(void) { HAL_TIM_IRQHandler(&TIM3_Handler); }

void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim) {
  if (htim == &TIM3_Handler) HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_1);
}

}  // extern "C"
