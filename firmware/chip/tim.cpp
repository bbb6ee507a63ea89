// Basic timer use of TIM3: a counter with an update interrupt.
#include "hal.h"

using namespace chip;

namespace {
Addr tim_base(const TIM_HandleTypeDef* htim) { return reinterpret_cast<Addr>(htim->Instance); }
constexpr Addr kCr1 = reg::offset::TIM3_CR1;
constexpr Addr kDier = reg::offset::TIM3_DIER;
constexpr Addr kSr = reg::offset::TIM3_SR;
constexpr Addr kEgr = reg::offset::TIM3_EGR;
constexpr Addr kPsc = reg::offset::TIM3_PSC;
constexpr Addr kArr = reg::offset::TIM3_ARR;
}  // namespace

extern "C" {

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim) {
  if (htim == nullptr || htim->Instance == nullptr) return HAL_ERROR;
  if (htim->State == HAL_TIM_STATE_RESET) {
    htim->Lock = HAL_UNLOCKED;
    HAL_TIM_Base_MspInit(htim);
  }
  htim->State = HAL_TIM_STATE_BUSY;
  const Addr base = tim_base(htim);
  const TIM_Base_InitTypeDef& init = htim->Init;
  // CounterMode, ClockDivision and AutoReloadPreload carry their CR1 encodings.
  modify(base + kCr1, TIM_CR1_DIR | TIM_CR1_CMS | TIM_CR1_CKD | TIM_CR1_ARPE,
         (init.CounterMode & (TIM_CR1_DIR | TIM_CR1_CMS)) | (init.ClockDivision & TIM_CR1_CKD) |
             (init.AutoReloadPreload & TIM_CR1_ARPE));
  write32(base + kArr, init.Period & TIM_ARR_ARR);
  write32(base + kPsc, init.Prescaler & TIM_PSC_PSC);
  // The prescaler is buffered: an update event loads it now. With URS clear the
  // event also sets UIF, which stays pending, so the first update interrupt
  // comes as soon as the timer is started.
  write32(base + kEgr, TIM_EGR_UG);
  htim->State = HAL_TIM_STATE_READY;
  return HAL_OK;
}

HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim) {
  if (htim == nullptr || htim->State != HAL_TIM_STATE_READY) return HAL_ERROR;
  htim->State = HAL_TIM_STATE_BUSY;
  const Addr base = tim_base(htim);
  set_bits(base + kDier, TIM_DIER_UIE);
  set_bits(base + kCr1, TIM_CR1_CEN);
  return HAL_OK;
}

void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim) {
  const Addr base = tim_base(htim);
  if ((read32(base + kSr) & TIM_SR_UIF) != 0 && (read32(base + kDier) & TIM_DIER_UIE) != 0) {
    // Status flags clear on a written 0; the ones written 1 stay as they are.
    write32(base + kSr, ~TIM_SR_UIF & 0xFFFFU);
    HAL_TIM_PeriodElapsedCallback(htim);
  }
}

}  // extern "C"
