// Our own HAL-like platform layer for the STM32H743: the operations, handle
// types and constants the programs use, written at register level in
// firmware/chip/*.cpp on top of the accessor in reg.h.
//
// Only what the programs rely on is here. Names, field names, types and
// return values are the ones the programs use; numeric values are the
// chip's register encodings where a field maps onto one.
#pragma once

#include <cstdint>

#include "registers/regs.h"  // register addresses and bit names, for the few direct accesses

extern "C" {

// ---- results -------------------------------------------------------------
typedef enum { HAL_OK = 0x00, HAL_ERROR = 0x01, HAL_BUSY = 0x02, HAL_TIMEOUT = 0x03 } HAL_StatusTypeDef;
typedef enum { HAL_UNLOCKED = 0x00, HAL_LOCKED = 0x01 } HAL_LockTypeDef;

#define HAL_MAX_DELAY 0xFFFFFFFFU

// ---- interrupt numbers ------------------------------------------------------
typedef enum {
  NonMaskableInt_IRQn = -14,
  HardFault_IRQn = -13,
  MemoryManagement_IRQn = -12,
  BusFault_IRQn = -11,
  UsageFault_IRQn = -10,
  SVCall_IRQn = -5,
  DebugMonitor_IRQn = -4,
  PendSV_IRQn = -2,
  SysTick_IRQn = -1,
  TIM3_IRQn = 29,
  SPI2_IRQn = 36,
  USART1_IRQn = 37,
} IRQn_Type;

// ---- peripheral instances -----------------------------------------------------
// An instance pointer carries the peripheral's base address. It is never
// dereferenced: the operations turn it back into an address and go through
// the accessor, so the same pointer value works on the board and on the host.
typedef struct GPIO_TypeDef GPIO_TypeDef;
typedef struct USART_TypeDef USART_TypeDef;
typedef struct TIM_TypeDef TIM_TypeDef;
typedef struct SPI_TypeDef SPI_TypeDef;

#define GPIOA_BASE (chip::reg::BASE_GPIOA)
#define GPIOB_BASE (chip::reg::BASE_GPIOB)
#define GPIOC_BASE (chip::reg::BASE_GPIOC)
#define GPIOD_BASE (chip::reg::BASE_GPIOD)
#define GPIOE_BASE (chip::reg::BASE_GPIOE)
#define USART1_BASE (chip::reg::BASE_USART1)
#define TIM3_BASE (chip::reg::BASE_TIM3)
#define SPI2_BASE (chip::reg::BASE_SPI2)

#define GPIOA (reinterpret_cast<GPIO_TypeDef*>(GPIOA_BASE))
#define GPIOB (reinterpret_cast<GPIO_TypeDef*>(GPIOB_BASE))
#define GPIOC (reinterpret_cast<GPIO_TypeDef*>(GPIOC_BASE))
#define GPIOD (reinterpret_cast<GPIO_TypeDef*>(GPIOD_BASE))
#define GPIOE (reinterpret_cast<GPIO_TypeDef*>(GPIOE_BASE))
#define USART1 (reinterpret_cast<USART_TypeDef*>(USART1_BASE))
#define TIM3 (reinterpret_cast<TIM_TypeDef*>(TIM3_BASE))
#define SPI2 (reinterpret_cast<SPI_TypeDef*>(SPI2_BASE))

// ---- core, tick --------------------------------------------------------------
extern uint32_t SystemCoreClock;  // Hz: 64 000 000 at reset, 400 000 000 after the clock set-up

HAL_StatusTypeDef HAL_Init(void);
void HAL_MspInit(void);  // board hook, defined by stm32h7xx_hal_msp
void HAL_IncTick(void);
uint32_t HAL_GetTick(void);
void HAL_Delay(uint32_t Delay);
void HAL_EnableCompensationCell(void);

#define SYSTICK_CLKSOURCE_HCLK_DIV8 0x00000000U
#define SYSTICK_CLKSOURCE_HCLK 0x00000004U
void HAL_SYSTICK_CLKSourceConfig(uint32_t CLKSource);

// Core operations of the Cortex-M7
void SCB_EnableICache(void);
void SCB_EnableDCache(void);
[[noreturn]] void NVIC_SystemReset(void);
void SystemInit(void);

#define NVIC_PRIORITYGROUP_4 0x00000003U  // 4 bits pre-emption, 0 bits sub-priority
void HAL_NVIC_SetPriorityGrouping(uint32_t PriorityGroup);
void HAL_NVIC_SetPriority(IRQn_Type IRQn, uint32_t PreemptPriority, uint32_t SubPriority);
void HAL_NVIC_EnableIRQ(IRQn_Type IRQn);
void HAL_NVIC_DisableIRQ(IRQn_Type IRQn);

// ---- RCC -------------------------------------------------------------------------
typedef struct {
  uint32_t PLLState;
  uint32_t PLLSource;
  uint32_t PLLM;
  uint32_t PLLN;
  uint32_t PLLP;
  uint32_t PLLQ;
  uint32_t PLLR;
  uint32_t PLLRGE;
  uint32_t PLLVCOSEL;
  uint32_t PLLFRACN;
} RCC_PLLInitTypeDef;

typedef struct {
  uint32_t OscillatorType;
  uint32_t HSEState;
  uint32_t LSEState;
  uint32_t HSIState;
  uint32_t HSICalibrationValue;
  uint32_t LSIState;
  uint32_t HSI48State;
  uint32_t CSIState;
  uint32_t CSICalibrationValue;
  RCC_PLLInitTypeDef PLL;
} RCC_OscInitTypeDef;

typedef struct {
  uint32_t ClockType;
  uint32_t SYSCLKSource;
  uint32_t SYSCLKDivider;
  uint32_t AHBCLKDivider;
  uint32_t APB3CLKDivider;
  uint32_t APB1CLKDivider;
  uint32_t APB2CLKDivider;
  uint32_t APB4CLKDivider;
} RCC_ClkInitTypeDef;

typedef struct {
  uint32_t PeriphClockSelection;
  uint32_t Spi123ClockSelection;
} RCC_PeriphCLKInitTypeDef;

#define RCC_OSCILLATORTYPE_NONE 0x00000000U
#define RCC_OSCILLATORTYPE_HSE 0x00000001U
#define RCC_OSCILLATORTYPE_HSI 0x00000002U
#define RCC_OSCILLATORTYPE_CSI 0x00000010U
#define RCC_HSE_OFF 0x00000000U
#define RCC_HSE_ON 0x00010000U  // RCC_CR_HSEON
#define RCC_HSI_OFF 0x00000000U
#define RCC_HSI_ON 0x00000001U
#define RCC_CSI_OFF 0x00000000U
#define RCC_CSI_ON 0x00000080U
#define RCC_PLL_NONE 0x00000000U
#define RCC_PLL_OFF 0x00000001U
#define RCC_PLL_ON 0x00000002U
#define RCC_PLLSOURCE_HSI 0x00000000U
#define RCC_PLLSOURCE_CSI 0x00000001U
#define RCC_PLLSOURCE_HSE 0x00000002U
#define RCC_PLL1VCIRANGE_0 0x00000000U
#define RCC_PLL1VCIRANGE_1 0x00000004U
#define RCC_PLL1VCIRANGE_2 0x00000008U
#define RCC_PLL1VCIRANGE_3 0x0000000CU
#define RCC_PLL1VCOWIDE 0x00000000U
#define RCC_PLL1VCOMEDIUM 0x00000002U

#define RCC_CLOCKTYPE_SYSCLK 0x00000001U
#define RCC_CLOCKTYPE_HCLK 0x00000002U
#define RCC_CLOCKTYPE_D1PCLK1 0x00000004U  // APB3
#define RCC_CLOCKTYPE_PCLK1 0x00000008U    // APB1
#define RCC_CLOCKTYPE_PCLK2 0x00000010U    // APB2
#define RCC_CLOCKTYPE_D3PCLK1 0x00000020U  // APB4
#define RCC_SYSCLKSOURCE_HSI 0x00000000U
#define RCC_SYSCLKSOURCE_CSI 0x00000001U
#define RCC_SYSCLKSOURCE_HSE 0x00000002U
#define RCC_SYSCLKSOURCE_PLLCLK 0x00000003U
#define RCC_SYSCLK_DIV1 0x00000000U        // D1CFGR.D1CPRE field value << 8
#define RCC_HCLK_DIV1 0x00000000U          // D1CFGR.HPRE
#define RCC_HCLK_DIV2 0x00000008U
#define RCC_APB3_DIV1 0x00000000U          // D1CFGR.D1PPRE << 4
#define RCC_APB3_DIV2 0x00000040U
#define RCC_APB1_DIV1 0x00000000U          // D2CFGR.D2PPRE1 << 4
#define RCC_APB1_DIV2 0x00000040U
#define RCC_APB2_DIV1 0x00000000U          // D2CFGR.D2PPRE2 << 8
#define RCC_APB2_DIV2 0x00000400U
#define RCC_APB4_DIV1 0x00000000U          // D3CFGR.D3PPRE << 4
#define RCC_APB4_DIV2 0x00000040U
#define RCC_APB4_DIV4 0x00000050U

#define FLASH_LATENCY_0 0x00000000U
#define FLASH_LATENCY_1 0x00000001U
#define FLASH_LATENCY_2 0x00000002U
#define FLASH_LATENCY_4 0x00000004U

#define RCC_PERIPHCLK_SPI123 0x00001000U
#define RCC_SPI123CLKSOURCE_PLL 0x00000000U  // PLL1 Q

HAL_StatusTypeDef HAL_RCC_OscConfig(RCC_OscInitTypeDef* RCC_OscInitStruct);
HAL_StatusTypeDef HAL_RCC_ClockConfig(RCC_ClkInitTypeDef* RCC_ClkInitStruct, uint32_t FLatency);
HAL_StatusTypeDef HAL_RCCEx_PeriphCLKConfig(RCC_PeriphCLKInitTypeDef* PeriphClkInit);

// Peripheral clock enables: set the enable bit, then read the register back
// once so that the clock is running before the first access to the unit.
void RCC_EnableAHB4(uint32_t mask);   // RCC_AHB4ENR_GPIOxEN
void RCC_EnableAPB1L(uint32_t mask);  // RCC_APB1LENR_TIM3EN, _SPI2EN
void RCC_EnableAPB2(uint32_t mask);   // RCC_APB2ENR_USART1EN
void RCC_EnableAPB4(uint32_t mask);   // RCC_APB4ENR_SYSCFGEN

#define RCC_AHB4ENR_GPIOAEN (1U << 0)
#define RCC_AHB4ENR_GPIOBEN (1U << 1)
#define RCC_AHB4ENR_GPIOCEN (1U << 2)
#define RCC_AHB4ENR_GPIODEN (1U << 3)
#define RCC_AHB4ENR_GPIOEEN (1U << 4)
#define RCC_APB1LENR_TIM3EN (1U << 1)
#define RCC_APB1LENR_SPI2EN (1U << 14)
#define RCC_APB2ENR_USART1EN (1U << 4)
#define RCC_APB4ENR_SYSCFGEN (1U << 1)

// ---- GPIO -------------------------------------------------------------------------
typedef struct {
  uint32_t Pin;
  uint32_t Mode;
  uint32_t Pull;
  uint32_t Speed;
  uint32_t Alternate;
} GPIO_InitTypeDef;

typedef enum { GPIO_PIN_RESET = 0, GPIO_PIN_SET } GPIO_PinState;

#define GPIO_PIN_0 0x0001U
#define GPIO_PIN_1 0x0002U
#define GPIO_PIN_2 0x0004U
#define GPIO_PIN_3 0x0008U
#define GPIO_PIN_4 0x0010U
#define GPIO_PIN_5 0x0020U
#define GPIO_PIN_6 0x0040U
#define GPIO_PIN_7 0x0080U
#define GPIO_PIN_8 0x0100U
#define GPIO_PIN_9 0x0200U
#define GPIO_PIN_10 0x0400U
#define GPIO_PIN_11 0x0800U
#define GPIO_PIN_12 0x1000U
#define GPIO_PIN_13 0x2000U
#define GPIO_PIN_14 0x4000U
#define GPIO_PIN_15 0x8000U

#define GPIO_MODE_INPUT 0x00000000U
#define GPIO_MODE_OUTPUT_PP 0x00000001U
#define GPIO_MODE_AF_PP 0x00000002U
#define GPIO_MODE_ANALOG 0x00000003U
#define GPIO_MODE_OUTPUT_OD 0x00000011U
#define GPIO_MODE_AF_OD 0x00000012U
#define GPIO_NOPULL 0x00000000U
#define GPIO_PULLUP 0x00000001U
#define GPIO_PULLDOWN 0x00000002U
#define GPIO_SPEED_FREQ_LOW 0x00000000U
#define GPIO_SPEED_FREQ_MEDIUM 0x00000001U
#define GPIO_SPEED_FREQ_HIGH 0x00000002U
#define GPIO_SPEED_FREQ_VERY_HIGH 0x00000003U
#define GPIO_AF5_SPI2 0x05U
#define GPIO_AF7_USART1 0x07U

void HAL_GPIO_Init(GPIO_TypeDef* GPIOx, GPIO_InitTypeDef* GPIO_Init);
void HAL_GPIO_WritePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin, GPIO_PinState PinState);
void HAL_GPIO_TogglePin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);
GPIO_PinState HAL_GPIO_ReadPin(GPIO_TypeDef* GPIOx, uint16_t GPIO_Pin);

// ---- UART ----------------------------------------------------------------------------
typedef struct {
  uint32_t BaudRate;
  uint32_t WordLength;
  uint32_t StopBits;
  uint32_t Parity;
  uint32_t Mode;
  uint32_t HwFlowCtl;
  uint32_t OverSampling;
  uint32_t OneBitSampling;
  uint32_t Prescaler;
  uint32_t FIFOMode;
} UART_InitTypeDef;

typedef struct {
  uint32_t AdvFeatureInit;
} UART_AdvFeatureInitTypeDef;

typedef enum {
  HAL_UART_STATE_RESET = 0x00U,
  HAL_UART_STATE_READY = 0x20U,
  HAL_UART_STATE_BUSY = 0x24U,
  HAL_UART_STATE_BUSY_TX = 0x21U,
  HAL_UART_STATE_BUSY_RX = 0x22U,
  HAL_UART_STATE_BUSY_TX_RX = 0x23U,
  HAL_UART_STATE_ERROR = 0xE0U,
} HAL_UART_StateTypeDef;

typedef struct __UART_HandleTypeDef {
  USART_TypeDef* Instance;
  UART_InitTypeDef Init;
  UART_AdvFeatureInitTypeDef AdvancedInit;
  uint8_t* pRxBuffPtr;
  uint16_t RxXferSize;
  volatile uint16_t RxXferCount;
  HAL_LockTypeDef Lock;
  volatile HAL_UART_StateTypeDef gState;   // transmit side and init state
  volatile HAL_UART_StateTypeDef RxState;  // receive side
  volatile uint32_t ErrorCode;
} UART_HandleTypeDef;

#define UART_WORDLENGTH_8B 0x00000000U
#define UART_STOPBITS_1 0x00000000U
#define UART_PARITY_NONE 0x00000000U
#define UART_MODE_TX_RX 0x0000000CU
#define UART_HWCONTROL_NONE 0x00000000U
#define UART_OVERSAMPLING_16 0x00000000U

#define HAL_UART_ERROR_NONE 0x00U
#define HAL_UART_ERROR_PE 0x01U
#define HAL_UART_ERROR_NE 0x02U
#define HAL_UART_ERROR_FE 0x04U
#define HAL_UART_ERROR_ORE 0x08U

HAL_StatusTypeDef HAL_UART_Init(UART_HandleTypeDef* huart);
void HAL_UART_MspInit(UART_HandleTypeDef* huart);  // board hook, defined by usart
HAL_StatusTypeDef HAL_UART_Receive_IT(UART_HandleTypeDef* huart, uint8_t* pData, uint16_t Size);
void HAL_UART_IRQHandler(UART_HandleTypeDef* huart);
void HAL_UART_RxCpltCallback(UART_HandleTypeDef* huart);  // defined by usart
HAL_UART_StateTypeDef HAL_UART_GetState(UART_HandleTypeDef* huart);


// ---- TIM -----------------------------------------------------------------------------------
typedef struct {
  uint32_t Prescaler;
  uint32_t CounterMode;
  uint32_t Period;
  uint32_t ClockDivision;
  uint32_t RepetitionCounter;
  uint32_t AutoReloadPreload;
} TIM_Base_InitTypeDef;

typedef enum {
  HAL_TIM_STATE_RESET = 0x00U,
  HAL_TIM_STATE_READY = 0x01U,
  HAL_TIM_STATE_BUSY = 0x02U,
} HAL_TIM_StateTypeDef;

typedef struct {
  TIM_TypeDef* Instance;
  TIM_Base_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  volatile HAL_TIM_StateTypeDef State;
} TIM_HandleTypeDef;

#define TIM_COUNTERMODE_UP 0x00000000U
#define TIM_CLOCKDIVISION_DIV1 0x00000000U
#define TIM_AUTORELOAD_PRELOAD_DISABLE 0x00000000U

HAL_StatusTypeDef HAL_TIM_Base_Init(TIM_HandleTypeDef* htim);
void HAL_TIM_Base_MspInit(TIM_HandleTypeDef* htim);  // board hook, defined by timer
HAL_StatusTypeDef HAL_TIM_Base_Start_IT(TIM_HandleTypeDef* htim);
void HAL_TIM_IRQHandler(TIM_HandleTypeDef* htim);
void HAL_TIM_PeriodElapsedCallback(TIM_HandleTypeDef* htim);  // defined by timer

// ---- SPI -----------------------------------------------------------------------------------
typedef struct {
  uint32_t Mode;
  uint32_t Direction;
  uint32_t DataSize;
  uint32_t CLKPolarity;
  uint32_t CLKPhase;
  uint32_t NSS;
  uint32_t BaudRatePrescaler;
  uint32_t FirstBit;
  uint32_t TIMode;
  uint32_t CRCCalculation;
  uint32_t CRCPolynomial;
  uint32_t CRCLength;
  uint32_t NSSPMode;
  uint32_t NSSPolarity;
  uint32_t FifoThreshold;
  uint32_t TxCRCInitializationPattern;
  uint32_t RxCRCInitializationPattern;
  uint32_t MasterSSIdleness;
  uint32_t MasterInterDataIdleness;
  uint32_t MasterReceiverAutoSusp;
  uint32_t MasterKeepIOState;
  uint32_t IOSwap;
} SPI_InitTypeDef;

typedef enum {
  HAL_SPI_STATE_RESET = 0x00U,
  HAL_SPI_STATE_READY = 0x01U,
  HAL_SPI_STATE_BUSY = 0x02U,
  HAL_SPI_STATE_BUSY_TX_RX = 0x05U,
  HAL_SPI_STATE_ERROR = 0x06U,
} HAL_SPI_StateTypeDef;

typedef struct __SPI_HandleTypeDef {
  SPI_TypeDef* Instance;
  SPI_InitTypeDef Init;
  HAL_LockTypeDef Lock;
  // Plain fields: only the main thread uses the bus, so the compiler may
  // keep them in registers across the exchanges of one frame.
  HAL_SPI_StateTypeDef State;
  uint32_t ErrorCode;
  // Set once HAL_SPI_TransmitReceive has started the unit's endless
  // transfer, cleared by HAL_SPI_Init (which leaves the unit off).
  uint8_t TransferStarted;
} SPI_HandleTypeDef;

// Field values are the register encodings (CFG1 / CFG2 / CR1 bits).
#define SPI_MODE_MASTER (1U << 22)              // CFG2.MASTER
#define SPI_DIRECTION_2LINES 0x00000000U        // CFG2.COMM = 00
#define SPI_DATASIZE_8BIT 0x00000007U           // CFG1.DSIZE
#define SPI_POLARITY_LOW 0x00000000U
#define SPI_POLARITY_HIGH (1U << 25)            // CFG2.CPOL
#define SPI_PHASE_1EDGE 0x00000000U
#define SPI_PHASE_2EDGE (1U << 24)              // CFG2.CPHA
#define SPI_NSS_SOFT (1U << 26)                 // CFG2.SSM
#define SPI_BAUDRATEPRESCALER_2 0x00000000U     // CFG1.MBR << 28
#define SPI_BAUDRATEPRESCALER_4 0x10000000U
#define SPI_BAUDRATEPRESCALER_8 0x20000000U
#define SPI_BAUDRATEPRESCALER_16 0x30000000U
#define SPI_BAUDRATEPRESCALER_32 0x40000000U
#define SPI_BAUDRATEPRESCALER_64 0x50000000U
#define SPI_BAUDRATEPRESCALER_128 0x60000000U
#define SPI_BAUDRATEPRESCALER_256 0x70000000U
#define SPI_FIRSTBIT_MSB 0x00000000U
#define SPI_TIMODE_DISABLE 0x00000000U
#define SPI_CRCCALCULATION_DISABLE 0x00000000U
#define SPI_NSS_PULSE_DISABLE 0x00000000U
#define SPI_MASTER_KEEP_IO_STATE_ENABLE (1U << 31)  // CFG2.AFCNTR
#define SPI_FIFO_THRESHOLD_01DATA 0x00000000U

HAL_StatusTypeDef HAL_SPI_Init(SPI_HandleTypeDef* hspi);
void HAL_SPI_MspInit(SPI_HandleTypeDef* hspi);  // board hook, defined by spi
HAL_StatusTypeDef HAL_SPI_TransmitReceive(SPI_HandleTypeDef* hspi, uint8_t* pTxData, uint8_t* pRxData,
                                          uint16_t Size, uint32_t Timeout);

}  // extern "C"

#include "hal_inline.h"  // the hot path's bodies, inline on the board
